// SPDX-License-Identifier: MIT
// A make-believe clock for tests of what the client does with bad answers:
// it takes one link (a TCP connection on 127.0.0.1, or the master side of a
// pseudo-terminal) and answers the n-th request line with the n-th scripted
// reply, byte for byte. Past the script it answers "OK" to everything, so a
// client that kept a confused link would be caught believing it.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace attendance::testing {

class ScriptPeer {
 public:
  enum class Link { Tcp, Serial };

  // A reply made of this text closes the link instead of answering.
  static inline const std::string kHangUp = "<hang up>";
  // A reply made of this text is never sent: the peer falls silent.
  static inline const std::string kSilence = "<silence>";

  ScriptPeer(Link link, std::vector<std::string> replies);
  ~ScriptPeer();
  ScriptPeer(const ScriptPeer&) = delete;
  ScriptPeer& operator=(const ScriptPeer&) = delete;

  int port() const { return port_; }                       // Link::Tcp
  const std::string& serialPath() const { return path_; }  // Link::Serial

 private:
  void serve();
  void answer(int descriptor);

  Link link_;
  std::vector<std::string> replies_;
  int listener_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::string path_;
  std::thread thread_;
};

}  // namespace attendance::testing
