#pragma once

#include "job_service_sim/job_service_simulator.h"
#include "support/https_job_service.h"

// Puts the simulated service behind the HTTPS test double: every request without a scripted
// reply is answered by the simulator. The simulator must outlive the service's use of it.
inline void servirSimulador(HttpsJobService &service, JobServiceSimulator &simulator)
{
    service.setHandler([&simulator](const RecordedRequest &request) {
        const JobServiceSimulator::Reply r = simulator.responder(request.body);
        ScriptedReply reply = ScriptedReply::raw(r.status, r.contentType, r.body);
        reply.delay = r.atraso;
        return reply;
    });
}
