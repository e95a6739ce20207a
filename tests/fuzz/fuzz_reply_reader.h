#pragma once
// The reply-reader targets share one entry (fuzz_reply_reader.cpp): an input goes through the
// client's own steps for a reply — status and decode by charset, parse, read the rows — exactly
// as a live reply does. Each target names its operation and its reader.

#include "services/jobservice/soap_mob_client.h"

namespace fuzz {
// The SOAPAction the reply answers; a non-2xx status names it in a log line.
extern const char *const soapAction;
// Reads the decoded reply as the client does after the request; raises what the reader raises.
void readReply(const SoapReplyUtf8 &reply);
} // namespace fuzz
