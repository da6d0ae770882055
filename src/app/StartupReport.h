// The first records of each run of the trace log: the program, the user, the machine and its processes.
#pragma once

namespace Vantrel {

void WriteStartupReport();

} // namespace Vantrel
