#pragma once
// The ten cloud-sync commands: eight that talk to the cloud (each a job on its own connection) and the
// two local ones on the shared connection (sync_pending, sync_keep_both).
#include "dispatch/command_table.hpp"

namespace tcg {

void register_sync_cloud_commands(CommandTable& table);

}  // namespace tcg
