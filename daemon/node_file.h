// The daemon's node file: the host's node file (name, pub, plugin) plus
// where the node listens, its control endpoint and its peers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_standin/config_node.h"

namespace busd {

struct PeerDecl {
  std::string name;      // AppName#AppID
  std::string endpoint;  // tcp://HOST:PORT
  int32_t role = 1;      // what this node is told the peer is: 0 server, 1 client
  std::string type = "o2";
};

struct NodeFile {
  standin::NodeConfig config;
  std::string nodeName;  // AppName#AppID from pub/AppInfo
  std::string appName;
  std::string listen;
  std::string control;   // ipc://PATH; the default when the file gives none
  bool defaultControl = false;
  std::vector<PeerDecl> peers;
  uint32_t hopLimit = 32;
};

// "FILE:LINE:COLUMN: what is wrong" (LINE and COLUMN 1-based, left out
// when unknown).
class NodeFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Both throw NodeFileError. `file` names the source in messages.
NodeFile ParseNodeFile(const std::string& yamlText, const std::string& file);
NodeFile LoadNodeFile(const std::string& path);

// The control endpoint a node of that name gets when its file names none.
std::string DefaultControlEndpoint(const std::string& nodeName);
// True for tcp://HOST:PORT with a port of 1..65535.
bool IsTcpEndpoint(const std::string& endpoint);

}  // namespace busd
