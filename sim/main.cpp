// vzmini-sim: simulated Velmora VZ-MINI handsets on pseudo-terminals.
#include <cstdio>

#include "handset_process.h"
#include "options.h"
#include "station.h"

// Help exits with 0 and bad options with 2; otherwise the run's own code is returned.
int main(int argc, char** argv) {
  vzsim::SimPlan plan;
  std::string error;
  switch (vzsim::parse_options(argc, argv, plan, error)) {
    case vzsim::ParseResult::Help:
      std::fputs(vzsim::help_text().c_str(), stdout);
      return 0;
    case vzsim::ParseResult::Error:
      std::fprintf(stderr, "vzmini-sim: %s\nTry 'vzmini-sim --help'.\n", error.c_str());
      return 2;
    case vzsim::ParseResult::Run:
      break;
  }
  // A count of 0 runs the first planned handset in this process; any other count hands the whole
  // list to run_station.
  if (plan.count == 0) return vzsim::run_handset_process(plan.handsets.front());
  return vzsim::run_station(plan.handsets);
}
