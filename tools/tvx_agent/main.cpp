// tvx_agent: a headless user agent on the stack's facade, for tests and benchmarks.
#include "tools/tvx_agent/agent.h"
#include "tools/tvx_agent/options.h"

int main(int argc, char** argv) {
  auto options = tvx::tools::parse_agent_options(argc, argv);
  if (!options) return 2;
  tvx::tools::Agent agent(std::move(*options));
  return agent.run();
}
