// Prints every registered command with its argument keys (which of them name files, whether the read lanes
// serve it, and whether it stores nothing) as JSON, so the interface's tests can check that each wrapper sends a command that exists with
// exactly its keys; the shell operations beside them.
#include <iostream>

#include "app/registry.hpp"
#include "shell/bridge.hpp"

int main() {
  const tcg::CommandTable& table = tcg::command_table();
  tcg::Json commands = tcg::Json::array();
  for (const std::string& name : table.names()) {
    tcg::Json files = tcg::Json::object();  // path arguments: the dialog use the page needs for each
    for (const auto& [key, use] : table.file_args(name)) files[key] = tcg::file_use_name(use);
    commands.push_back({{"name", name},
                        {"args", table.arg_keys(name)},
                        {"async", table.is_async(name)},
                        {"readLane", table.is_read_lane(name)},
                        {"storesNothing", table.stores_nothing(name)},
                        {"files", std::move(files)}});
  }
  tcg::Json shell = tcg::Json::array();  // the shell operations, "plugin:{part}|{command}"
  for (const auto& [name, keys] : tcg::shell::Bridge::shell_operations())
    shell.push_back({{"name", name}, {"args", keys}});
  std::cout << tcg::Json{{"commands", std::move(commands)}, {"shell", std::move(shell)}}.dump(2) << "\n";
  return 0;
}
