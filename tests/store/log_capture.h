/*
 * Works only for calls made while it lives: the constructor points the log's sink at a lambda that
 * keeps the sender and text and drops the level, and the destructor resets the sink to empty.
 */
#pragma once
// Collects the log lines written while it lives, each as "sender text".
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "stack/base/log.h"

namespace tvx::app::testing {

class LogCapture {
 public:
  LogCapture() {
    base::log::set_sink([this](int, std::string_view sender, std::string_view text) {
      lines_.push_back(std::string(sender) + " " + std::string(text));
    });
  }
  ~LogCapture() { base::log::set_sink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // Matches a substring anywhere in any line, the sender prefix included.
  bool has(std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace tvx::app::testing
