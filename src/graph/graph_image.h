#pragma once
// The graph of a window as an image: drawn again at 1 to 4 times its size on the
// screen (lines, marks and texts scaled with it, not a blown-up copy), without the
// title bar and menu bar, on its own or a white background; written as a PNG file or
// copied to the desktop's clipboard by its image tool (Ctrl+Shift+C).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace graph {

class GraphWindow;

inline constexpr int MaxPictureScale = 4;

struct GraphPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels; // palette indices, row-major
};

// Empty when the window shows no graph (closed, shrunk to contents hidden).
std::optional<GraphPicture> DrawGraphPicture(GraphWindow& window, int scale, bool whiteBackground);
// An empty text when written, else the French error naming the file.
std::string SaveGraphPicture(const std::string& path, const GraphPicture& picture);

// The program that takes a PNG on its standard input into the clipboard: wl-copy under
// Wayland, xclip under X, when found on PATH; empty when none.
std::vector<std::string> ClipboardImageCommand();
inline constexpr std::string_view NoClipboardToolText =
    "Pas d'outil de presse-papiers pour les images (xclip ou wl-copy) :~"
    "enregistrez le graphe en PNG par « exporter le graphe » (menu Exploiter).";
inline constexpr std::string_view GraphCopiedText = "Graphe copié dans le presse-papiers";
// Ctrl+Shift+C: the graph at its size on a white background into the clipboard; the
// message says what happened.
void CopyGraphToClipboard(GraphWindow& window);

} // namespace graph
