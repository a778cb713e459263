// Prints every registered command with its argument keys as JSON, so the interface's tests can check
// that each wrapper sends a command that exists with exactly its keys.
#include <iostream>

#include "app/registry.hpp"

int main() {
  const tcg::CommandTable& table = tcg::command_table();
  tcg::Json commands = tcg::Json::array();
  for (const std::string& name : table.names()) {
    commands.push_back({{"name", name}, {"args", table.arg_keys(name)}, {"async", table.is_async(name)}});
  }
  std::cout << tcg::Json{{"commands", std::move(commands)}}.dump(2) << "\n";
  return 0;
}
