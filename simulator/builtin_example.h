// The example network compiled into ospf-sim (simulator/examples/campus.yaml).
#pragma once

namespace sim {

const char* BuiltinExampleYaml();

}  // namespace sim
