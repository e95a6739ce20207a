/*
 * Lays out a bar across the top of an otherwise empty page: logo and title on the left, session
 * text and logout button pushed to the right by a stretch. Everything is built once in the
 * constructor, and the button hands control to the callback the owner passed in.
 */
#include "widgets/home_screen_frame.h"

#include "l10n/app_localizations.h"
#include "widgets/icons.h"
#include "widgets/logo.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HomeScreenFrame::HomeScreenFrame(AppConfig config, std::function<void()> onLogout, QWidget *parent)
    : QWidget(parent)
    , config_(std::move(config))
    , onLogout_(std::move(onLogout))
{
    setObjectName(QStringLiteral("homeScreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    const AppLocalizations &l10n = AppLocalizations::of(this);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border on the bar itself; a bare declaration would also apply to
    // the labels and button inside it.
    bar->setStyleSheet(QStringLiteral("#topBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(Theme::surface.name(), Theme::outline.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    row->addWidget(Logo::label(38, bar));
    auto *title = new QLabel(l10n.loginTitle(), bar);
    QFont f = title->font();
    f.setWeight(QFont::Bold);
    f.setPixelSize(18);
    title->setFont(f);
    row->addWidget(title);
    row->addStretch(1);
    // Reads the member because the config parameter has already been moved from.
    auto *who = new QLabel(QStringLiteral("%1 · %2").arg(config_.utilizador(), config_.empresa()), bar);
    who->setObjectName(QStringLiteral("sessionLabel"));
    who->setProperty("role", QStringLiteral("fieldLabel"));
    row->addWidget(who);
    auto *sair = new QPushButton(Icons::logout(Theme::primary), QString(), bar);
    sair->setObjectName(QStringLiteral("sairButton"));
    sair->setProperty("variant", QStringLiteral("text"));
    sair->setToolTip(l10n.logout());
    sair->setAccessibleName(l10n.logout());
    sair->setIconSize(QSize(22, 22));
    connect(sair, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the button does nothing.
        if (onLogout_) {
            onLogout_();
        }
    });
    row->addWidget(sair);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addStretch(1);
}
