// One cloud pull on a data folder, as the sync_pull command's job runs it, in a process of its own, so a
// test can kill it in the middle:
//   cloud_pull DATA_DIR SERVICE_ADDRESS ANON_KEY ACCESS_TOKEN USER_ID
// Prints the summary's JSON and exits 0, or prints the error on stderr and exits 1.
#include <cstdio>

#include "cloud/jobs.hpp"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: cloud_pull DATA_DIR SERVICE_ADDRESS ANON_KEY ACCESS_TOKEN USER_ID\n");
    return 2;
  }
  tcg::AppState state;
  state.data_dir = argv[1];
  auto pulled = tcg::cloud::run_pull(state, {argv[2], argv[3]}, argv[4], argv[5]);
  if (!pulled.ok()) {
    std::fprintf(stderr, "%s\n", pulled.error().display().c_str());
    return 1;
  }
  std::printf("%s\n", tcg::Json(*pulled).dump().c_str());
  return 0;
}
