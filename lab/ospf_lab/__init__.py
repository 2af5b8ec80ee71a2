"""ospf-lab: a topology file of ospf-sim as real nodes in network namespaces.

Modules, one concern each:
  commands  running ip, nft and other programs, with bounded waits
  plan      the declared network (from `ospf-sim plan`) as namespaces, links and node files
  state     the state file: everything the lab made, so that `down` can remove it
  netns     namespaces and veth pairs
  faults    nftables rules for loss and partitions
  nodes     the node daemons: start, stop (SIGTERM), crash (SIGKILL)
  lifecycle bringing a lab up and taking it down, from the state file alone
  control   requests to a node's control endpoint (ZeroMQ REQ/REP, JSON)
  observe   polling every node: neighbours, convergence, routes, counters
  scenario  the file's events in real seconds, with convergence after each
  report    the JSON report in the simulator's layout, and the comparison
  cli       the command line
"""
