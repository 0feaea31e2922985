#pragma once
// The window that shows a PCX image until it is closed.

#include "commands/pcx_decode.h"
#include "windows/base_window.h"

#include <string_view>

namespace commands {

// The image in a window of its own, shrunk by a whole factor when it does not fit the
// screen. The window belongs to its frame.
class PcxWindow : public windows::BaseWindowType {
  public:
    PcxWindow(PaletteImage image, std::string_view title);
    void Draw() override;
    // Esc closes the image, as the close box does.
    int HandleKey(toolkit::Event& event) override;
    const PaletteImage& Image() const { return m_image; }
    int Shrink() const { return m_shrink; }

  private:
    PaletteImage m_image;
    int m_shrink = 1;
};

} // namespace commands
