#pragma once
// The window's own icons: the PNG files rendered from the program's one picture (packaging/linux/icon.svg),
// compiled into the window program at the sizes of the menu entry's icons.
#include <cstddef>

namespace tcg::shell {

struct WindowIconPng {
  int size;  // width and height in pixels
  const unsigned char* data;
  std::size_t length;
};

extern const WindowIconPng kWindowIcons[];
extern const std::size_t kWindowIconCount;

}  // namespace tcg::shell
