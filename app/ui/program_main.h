#pragma once

namespace qv {

/// The program's entry: number formatting, the single-instance guard, the permanent windows and
/// the event loop. A later start on the same display hands its file argument to the first one,
/// says so on its terminal and ends at once.
int ProgramMain(int argc, char** argv);

} // namespace qv
