// The video window: drawing the image and its marks, the menus, keys and clicks of the
// pointing, and the measurement window made from the points.

#include "graph/video_window.h"

#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "toolkit/frame.h"
#include "toolkit/pointer.h"
#include "video/tracking.h"
#include "windows/dialog_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>

using namespace core;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

// View takes this height off the client area and moves the image down by it, and DrawInfo fills
// the same strip, so changing the constant keeps both in step.
constexpr int InfoHeight = 14; // the information line above the image
// Must stay a multiple of twice LensZoom: 96 / 4 / 2 = 12 film pixels on each side of the centre,
// a patch of 24, which fills 24 * 4 = 96 screen pixels exactly.
constexpr int LensSide = 96;   // the lens, in screen pixels
constexpr int LensZoom = 4;    // screen pixels a film pixel in the lens
constexpr Rect WindowPlace{0, 16, ScreenWidth - 1, ScreenHeight - 1};

// The screen's greys, dark to light.
constexpr int Greys[4] = {Black, DarkGray, LightGray, White};

// Decimal(1.5, 3) gives "1,500". The text is cut to what the buffer holds, and the point becomes a
// comma wherever it stands.
std::string Decimal(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// A rate of images a second, with a decimal comma and no trailing zero ("240", "29,97").
std::string RateText(double value) {
    // 240 is written "240,000"; the loop strips zeros until it meets the comma, which protects the
    // zero of 240 itself, then the comma goes. 29.97 gives "29,970", then "29,97".
    std::string s = Decimal(value, 3);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == ',') s.pop_back();
    return s;
}

// Only '/' separates folders here. A path without one is returned whole, and a path ending in one
// gives an empty name.
std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A small cross centred on (x, y).
void Cross(int x, int y, int colour) {
    SetColor(colour);
    SetLineStyle(SolidLine, NormWidth);
    Line(x - 3, y, x + 3, y);
    Line(x, y - 3, x, y + 3);
}

// A number typed in a dialog ("200", "12"), or nothing.
std::optional<double> TypedNumber(std::string_view typed) {
    // Borrows the length parser, which reads a number and an optional unit, and refuses a text
    // where a unit was found: "200" is taken, "200 m" is not.
    auto n = video::ParseLength(typed);
    if (!n || !n->Unit.empty()) return std::nullopt;
    return n->Value;
}

// Asks for a text in a one-line dialog; the text typed, or nothing after Esc. The check
// gives the French reason a text is refused (empty when it is taken).
std::optional<std::string> AskText(BaseWindowType* owner, std::string_view title, std::string_view proposed,
                                   ExpressionDialog::TextCheck check) {
    // The dialog edits this text in place, and it is read again once the dialog has closed, so it
    // is declared before the dialog and outlives it.
    String79 text{std::string(proposed)};
    ExpressionDialog dialog(80, 120, 500, 220);
    dialog.SetTitle(String79(std::string(title)));
    dialog.SetText(text);
    dialog.SetTextCheck(std::move(check));
    dialog.SetUpDialog();
    dialog.Owner = owner;
    // Runs the dialog until it is closed, which is why the answer can be asked for on the next
    // line.
    dialog.Draw();
    if (!dialog.Confirmed()) return std::nullopt;
    return text.str();
}

// Relies on the parser's result having an empty message when the length is valid, which is what
// the dialog's check takes as acceptance.
std::string LengthProblem(std::string_view typed) {
    return video::ParseLength(typed).message();
}

} // namespace

core::Expected<VideoWindow*> VideoWindow::Open(const std::string& path) {
    // Both the film and its first image are read before a window is created, so a film that opens
    // but cannot be decoded ends in a message and leaves nothing on the screen.
    auto film = video::Film::Open(path);
    if (!film) return core::Unexpected(film.error());
    if (auto first = (*film)->Image(0); !first) return core::Unexpected(first.error());
    // A raw pointer is handed out, and nothing in this function keeps hold of the window
    // afterwards.
    return new VideoWindow(std::move(*film));
}

// The film is moved into m_film before the body runs, so the body must read m_film: the parameter
// is empty by then.
VideoWindow::VideoWindow(std::unique_ptr<video::Film> film)
    : BaseWindowType(WindowPlace.X1, WindowPlace.Y1, WindowPlace.X2, WindowPlace.Y2),
      m_film(std::move(film)) {
    SetTitle(String40(FileNameOf(m_film->Path())));
    // The default axes depend on the film's height, so they can be set only once the film is in
    // place. The scale is left alone and m_scaled stays false.
    m_calibration.Reference = video::DefaultAxes(m_film->Height());
    BuildVideoMenus();
    if (Frame)
        DefineClickArea(Frame, FrameClientArea(Frame), [](Event& event) {
            // The window is looked up from the event's frame at each click instead of being
            // captured, and a frame that belongs to no video window is ignored. The click counts
            // as handled in both cases.
            auto* w = dynamic_cast<VideoWindow*>(BaseWindowType::FromFrame(event.EventFrame));
            if (!w) return 1;
            CallGuard guard;
            w->ClickAt(event.X, event.Y);
            return 1;
        });
    Draw();
}

namespace {

// The window's menus: each item's label and what it does.
struct VideoMenuItem {
    // A plain function pointer: the lambdas below capture nothing and convert to it, which lets
    // the tables be constexpr. What an item needs must therefore come from the window it receives.
    std::string_view Label;
    void (*Run)(VideoWindow&);
};
// Items only refers to an array and owns nothing, so the item tables must last as long as the
// program, as the constants below do.
struct VideoMenu {
    std::string_view Title;
    std::span<const VideoMenuItem> Items;
};

// The moves add or subtract without checking the ends of the film, because GoTo brings any index
// back into range.
constexpr VideoMenuItem ImagesItems[] = {
    {"image ~s~uivante  (Droite)", [](VideoWindow& w) { w.GoTo(w.Current() + 1); }},
    {"image ~p~récédente  (Gauche)", [](VideoWindow& w) { w.GoTo(w.Current() - 1); }},
    {"~d~ix images plus loin  (PgSuiv)", [](VideoWindow& w) { w.GoTo(w.Current() + 10); }},
    {"dix images plus ~t~ôt  (PgPréc)", [](VideoWindow& w) { w.GoTo(w.Current() - 10); }},
    {"p~r~emière image  (Début)", [](VideoWindow& w) { w.GoTo(0); }},
    {"d~e~rnière image  (Fin)", [](VideoWindow& w) { w.GoTo(w.Film().ImageCount() - 1); }},
    {"~a~ller à l'image...", [](VideoWindow& w) { w.AskImage(); }},
    {"t = ~0~ à cette image", [](VideoWindow& w) { w.SetZeroHere(); }},
    {"~c~adence de prise de vue...", [](VideoWindow& w) { w.AskCaptureRate(); }},
};
// Only the first step of the scale is offered here; the click that places the first point moves on
// to ScaleSecond by itself.
constexpr VideoMenuItem ScaleItems[] = {
    {"~d~eux points et la longueur", [](VideoWindow& w) { w.SetTool(VideoWindow::Tool::ScaleFirst); }},
    {"~n~ombre de pixels", [](VideoWindow& w) { w.AskPixels(); }},
};
constexpr VideoMenuItem AxesItems[] = {
    {"~o~rigine (un clic)", [](VideoWindow& w) { w.SetTool(VideoWindow::Tool::Origin); }},
    {"axe des ~x~ (un clic)", [](VideoWindow& w) { w.SetTool(VideoWindow::Tool::XAxis); }},
    {"axes par ~d~éfaut", [](VideoWindow& w) { w.ResetAxes(); }},
};
constexpr VideoMenuItem PointingItems[] = {
    {"pointage à la ~m~ain", [](VideoWindow& w) { w.SetTool(VideoWindow::Tool::Point); }},
    {"effacer le ~d~ernier point  (Retour)", [](VideoWindow& w) { w.RemoveLastPoint(); }},
    {"effacer ~t~ous les points", [](VideoWindow& w) { w.ClearPoints(); }},
    {"~l~oupe oui/non", [](VideoWindow& w) { w.ToggleLens(); }},
};
// The first item waits for a click on the object, whereas the second starts at once and needs no
// tool.
constexpr VideoMenuItem AutomaticItems[] = {
    {"~s~uivre l'objet (un clic)", [](VideoWindow& w) { w.SetTool(VideoWindow::Tool::Follow); }},
    {"objet en ~m~ouvement (fond immobile)", [](VideoWindow& w) { w.FindMovingObject(); }},
};
constexpr VideoMenuItem MeasuresItems[] = {
    {"~c~réer la fenêtre de mesures",
     [](VideoWindow& w) {
         // Only a failure needs handling here: a window that was made has already been registered
         // and drawn by MakeMeasureWindow.
         if (auto made = w.MakeMeasureWindow(); !made) GraphMessageWhole(made.message());
     }},
};
// The order here is the order in which the menus are added. A new item table has no effect until
// it is listed.
constexpr VideoMenu Menus[] = {
    {"~I~mages", ImagesItems},
    {"é~c~helle", ScaleItems},
    {"~o~rigine et axes", AxesItems},
    {"~p~ointage", PointingItems},
    {"pointage ~a~utomatique", AutomaticItems},
    {"~m~esures", MeasuresItems},
};

} // namespace

void VideoWindow::BuildVideoMenus() {
    for (const VideoMenu& menu : Menus) {
        AddMenu(menu.Title);
        // The items are added right after their menu, before the next one begins. Run is copied
        // into the closure, while the window is captured by address, so the actions are valid only
        // as long as the window exists.
        for (const VideoMenuItem& item : menu.Items)
            AddMenuItem(item.Label, true, [this, run = item.Run] { run(*this); });
    }
}

void VideoWindow::SetZeroHere() {
    // No stored time changes. DrawInfo and MakeMeasureWindow subtract the time of this image when
    // they need it, so images before it get negative times, and measurement windows already made
    // keep theirs.
    m_zeroImage = m_current;
    if (IsOpen()) Draw();
}

void VideoWindow::ResetAxes() {
    // Resets origin and angle together; the scale and the points, which are kept in image pixels,
    // are not touched.
    m_calibration.Reference = video::DefaultAxes(m_film->Height());
    if (IsOpen()) Draw();
}

void VideoWindow::ClearPoints() {
    m_points.Clear();
    if (IsOpen()) Draw();
}

void VideoWindow::ToggleLens() {
    m_lens = !m_lens;
    // Set before drawing, since DrawInfo is what puts the message on the screen.
    m_message = m_lens ? "loupe active" : "sans loupe";
    if (IsOpen()) Draw();
}

// Worked out anew at each call from the current window size, so drawing and clicks agree after a
// resize. The outer size stands in while the client size is still zero.
video::ImageView VideoWindow::View() const {
    const int w = ClientWidth > 0 ? ClientWidth : OuterWidth();
    const int h = (ClientHeight > 0 ? ClientHeight : OuterHeight()) - InfoHeight;
    video::ImageView view = video::ImageView::Fit(m_film->Width(), m_film->Height(), w, h);
    // Fit was given a box without the information line, so its result is moved down by that height
    // to become frame coordinates.
    view.Top += InfoHeight;
    return view;
}

// The order matters: the marks go over the image, and the information line comes last because
// DrawImage may have just put a failure into m_message.
void VideoWindow::Draw() {
    BaseWindowType::Draw();
    BeginDrawing();
    FillBox({0, 0, ClientWidth - 1, ClientHeight - 1}, Black);
    DrawImage();
    DrawMarks();
    DrawInfo();
    EndDrawing();
}

void VideoWindow::DrawImage() {
    auto image = m_film->Image(m_current);
    if (!image) {
        m_message = image.message();
        return;
    }
    const video::ImageView view = View();
    // The 4 must match the number of Greys, since each level is used as an index into them. The
    // levels run row by row, view.Width to a row.
    const auto levels = video::DitheredLevels(**image, view, 4);
    for (int y = 0; y < view.Height; ++y)
        for (int x = 0; x < view.Width; ++x)
            PutPixel(view.Left + x, view.Top + y,
                     Greys[levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(view.Width) +
                                  static_cast<std::size_t>(x)]]);
}

void VideoWindow::DrawMarks() {
    const video::ImageView view = View();
    auto box = [&](video::Point p) {
        const video::Point b = view.ToBox(p);
        return std::pair{static_cast<int>(std::lround(b.X)), static_cast<int>(std::lround(b.Y))};
    };
    // The points of every image, the one of the image shown circled.
    for (int image : m_points.Images()) {
        // The image number comes from the sheet's own list, so a point is there to dereference.
        const auto [x, y] = box(*m_points.At(image));
        Cross(x, y, image == m_current ? Yellow : LightRed);
        if (image == m_current) {
            SetColor(Yellow);
            Circle(x, y, 6);
        }
    }
    // The axes from the origin, 40 screen pixels long, y a quarter turn from x.
    const auto [ox, oy] = box(m_calibration.Reference.Origin);
    // Screen y grows downwards, hence the minus signs. At angle 0 the x axis ends at (ox + 40, oy)
    // and the y axis at (ox, oy - 40); at a quarter turn they end at (ox, oy - 40) and (ox - 40,
    // oy).
    const double c = std::cos(m_calibration.Reference.Angle), s = std::sin(m_calibration.Reference.Angle);
    SetColor(LightGreen);
    SetLineStyle(SolidLine, NormWidth);
    Line(ox, oy, ox + static_cast<int>(std::lround(40 * c)), oy - static_cast<int>(std::lround(40 * s)));
    Line(ox, oy, ox - static_cast<int>(std::lround(40 * s)), oy - static_cast<int>(std::lround(40 * c)));
    // The first scale point is marked only while the second is awaited; m_scaleFirst holds no
    // useful position before that.
    if (m_tool == Tool::ScaleSecond) {
        const auto [sx, sy] = box(m_scaleFirst);
        Cross(sx, sy, LightCyan);
    }
}

std::string VideoWindow::ToolPrompt() const {
    // Point leaves the switch and gets the count of points below; the other tools return their own
    // instruction.
    switch (m_tool) {
    case Tool::ScaleFirst:
        return "échelle : cliquer le premier point";
    case Tool::ScaleSecond:
        return "échelle : cliquer le second point";
    case Tool::Origin:
        return "cliquer l'origine";
    case Tool::XAxis:
        return "cliquer un point de l'axe des x";
    case Tool::Follow:
        return "cliquer l'objet à suivre";
    case Tool::Point:
        break;
    }
    return "pointage : " + std::to_string(m_points.Count()) + " point(s)";
}

void VideoWindow::DrawInfo() {
    FillBox({0, 0, ClientWidth - 1, InfoHeight - 1}, LightGray);
    SelectFont(SmallFont);
    SetTextJustify(0, 2);
    // Negative for an image before the one chosen as zero. Images count from 0 inside and from 1
    // on the line, so index 0 of 50 reads "image 1/50".
    const double t = m_film->Time(m_current) - m_film->Time(m_zeroImage);
    std::string text = "image " + std::to_string(m_current + 1) + "/" + std::to_string(m_film->ImageCount()) +
                       "   t = " + Decimal(t, 3) + " s" + RateNote() + "   " + ToolPrompt();
    if (!m_message.empty()) text += "   " + m_message;
    DrawText(4, 1, Black, CopyMode, text);
}

std::string VideoWindow::RateNote() const {
    // Said whenever the times are not the container's own: a rate typed, or the one the
    // film's metadata give when it differs from the rate it plays at.
    if (m_film->GivenCaptureRate())
        return " (prise de vue " + RateText(*m_film->GivenCaptureRate()) + " im/s)";
    const auto tagged = m_film->TaggedCaptureRate();
    // The tolerance is a thousandth of the playing rate: for a film played at 25 images/s, a tag
    // of 25.01 says nothing, while a tag of 240 is shown.
    if (tagged && std::fabs(*tagged - m_film->NominalRate()) > 1e-3 * m_film->NominalRate())
        return " (prise de vue " + RateText(*tagged) + " im/s, métadonnées)";
    return "";
}

void VideoWindow::GoTo(int index) {
    // With 100 images, a jump to 104 shows index 99 and a jump to -3 shows index 0. The range
    // needs at least one image, which Open has checked by reading the first.
    m_current = std::clamp(index, 0, m_film->ImageCount() - 1);
    if (IsOpen()) Draw();
}

void VideoWindow::SetTool(Tool tool) {
    m_tool = tool;
    // The last message belongs to the previous action and would otherwise stand beside the new
    // tool's prompt.
    m_message.clear();
    if (IsOpen()) Draw();
}

void VideoWindow::ShowLens(int frameX, int frameY) {
    auto image = m_film->Image(m_current);
    if (!image || !IsOpen()) return;
    const video::ImageView view = View();
    const video::Point at = view.ToImage(frameX, frameY);
    const int half = LensSide / LensZoom / 2;
    video::GreyImage patch(2 * half, 2 * half);
    for (int y = 0; y < patch.Height; ++y)
        for (int x = 0; x < patch.Width; ++x) {
            // Near an edge the patch reaches outside the image, and the nearest edge pixel is
            // repeated: around X = 3 the first column asks for 3 - 12 = -9 and takes column 0.
            const int ix = std::clamp(static_cast<int>(std::lround(at.X)) - half + x, 0, (*image)->Width - 1);
            const int iy =
                std::clamp(static_cast<int>(std::lround(at.Y)) - half + y, 0, (*image)->Height - 1);
            patch.At(x, y) = (*image)->At(ix, iy);
        }
    // A view that enlarges the 24-pixel patch four times from the corner (0, 0), so the levels
    // form a square of LensSide by LensSide, placed on the screen afterwards.
    const video::ImageView lens{static_cast<double>(LensZoom), 0, 0, LensSide, LensSide};
    const auto levels = video::DitheredLevels(patch, lens, 4);
    // The lens in the image's top-left corner, or its top-right one when the pointer is there.
    const int left =
        frameX < view.Left + LensSide + 20 ? view.Left + view.Width - LensSide - 2 : view.Left + 2;
    const int top = view.Top + 2;
    // Painted straight over the image without restoring what was beneath; the full drawing at the
    // end of a click removes it.
    BeginDrawing();
    for (int y = 0; y < LensSide; ++y)
        for (int x = 0; x < LensSide; ++x)
            PutPixel(left + x, top + y, Greys[levels[static_cast<std::size_t>(y * LensSide + x)]]);
    SetColor(Yellow);
    Rectangle(left - 1, top - 1, left + LensSide, top + LensSide);
    // At 48 pixels in, where cell 12 of the patch begins: that cell is the film pixel under the
    // pointer.
    Cross(left + LensSide / 2, top + LensSide / 2, LightRed);
    EndDrawing();
}

void VideoWindow::ClickAt(int frameX, int frameY) {
    const video::ImageView view = View();
    // Clicks on the information line or in the black margins do nothing and leave the current tool
    // waiting.
    if (!view.Contains(frameX, frameY)) return;
    int x = frameX, y = frameY;
    // While the button is held the lens follows the pointer; the release point counts.
    if (m_lens) {
        ShowLens(x, y);
        const Rect area{view.Left, view.Top, view.Left + view.Width - 1, view.Top + view.Height - 1};
        const auto release = FollowPointer(Frame, area, x, y, [this](int fx, int fy) { ShowLens(fx, fy); });
        // The window may have been closed while the button was held; the click is then dropped.
        if (!IsOpen()) return;
        x = release.first;
        y = release.second;
    }
    // Points are kept in image pixels, not screen pixels, so they stay on the object when the
    // window changes size.
    const video::Point pixel = view.ToImage(x, y);
    m_message.clear();
    switch (m_tool) {
    case Tool::Point:
        m_points.Set(m_current, pixel);
        // Moves on for the next click. On the last image the index stays, so another click there
        // replaces that image's point.
        if (m_current + 1 < m_film->ImageCount()) ++m_current;
        break;
    case Tool::ScaleFirst:
        m_scaleFirst = pixel;
        m_tool = Tool::ScaleSecond;
        break;
    case Tool::ScaleSecond:
        // The tool goes back to pointing before the dialog opens, so giving up the length does not
        // leave the window waiting for a scale click. The drawing then takes away the first
        // point's cross.
        m_tool = Tool::Point;
        m_scaleSecond = pixel;
        Draw();
        AskLength();
        return;
    case Tool::Origin:
        // Only the origin moves and the angle is kept. The x axis is later drawn through this
        // origin, so the origin is best clicked first.
        m_calibration.Reference.Origin = pixel;
        m_tool = Tool::Point;
        break;
    case Tool::XAxis: {
        m_tool = Tool::Point;
        // The direction runs from the present origin to the click. When no axes can be made from
        // them, the former ones stay and the reason is shown over a freshly drawn window.
        auto axes = video::AxesThrough(m_calibration.Reference.Origin, pixel);
        if (!axes) {
            Draw();
            GraphMessageWhole(axes.message());
            return;
        }
        m_calibration.Reference = *axes;
        break;
    }
    case Tool::Follow:
        m_tool = Tool::Point;
        // TakeFound draws the window and shows any failure, so the common drawing below is
        // skipped.
        FollowFrom(pixel);
        return;
    }
    if (IsOpen()) Draw();
}

void VideoWindow::SetScale(core::Expected<video::Scale> scale) {
    // Redraws before a possible message. A refused scale leaves both the former scale and m_scaled
    // as they were.
    if (IsOpen()) Draw();
    if (!scale) {
        GraphMessageWhole(scale.message());
        return;
    }
    m_calibration.Scaling = *scale;
    m_scaled = true;
    if (IsOpen()) Draw();
}

void VideoWindow::AskLength() {
    auto typed = AskText(this, "longueur entre les deux points", "1 m", LengthProblem);
    if (!typed || !IsOpen()) return;
    // The length can be parsed again without a test because the dialog accepted only a text that
    // LengthProblem found valid.
    SetScale(video::ScaleFromPoints(m_scaleFirst, m_scaleSecond, *video::ParseLength(*typed)));
}

void VideoWindow::AskPixels() {
    auto pixels = AskText(this, "nombre de pixels de la longueur connue", "100", [](std::string_view typed) {
        return TypedNumber(typed) ? std::string()
                                  : std::string("Taper un nombre de pixels (par exemple « 200 »).");
    });
    // Giving up either dialog leaves the scale unchanged, since it is set only after both answers.
    if (!pixels || !IsOpen()) return;
    auto length = AskText(this, "longueur de ces pixels", "1 m", LengthProblem);
    if (!length || !IsOpen()) return;
    SetScale(video::ScaleFromPixels(*TypedNumber(*pixels), *video::ParseLength(*length)));
}

void VideoWindow::AskImage() {
    const int count = m_film->ImageCount();
    auto typed = AskText(this, "aller à l'image (1 à " + std::to_string(count) + ")",
                         std::to_string(m_current + 1), [count](std::string_view text) {
                             const auto n = TypedNumber(text);
                             // Whole numbers within the film only: "12" passes, "12,5" and "0" are
                             // refused.
                             if (n && *n >= 1 && *n <= count && *n == std::floor(*n)) return std::string();
                             return "Taper un numéro d'image de 1 à " + std::to_string(count) + ".";
                         });
    if (!typed || !IsOpen()) return;
    // The number typed counts from 1, the index from 0: 12 goes to index 11.
    GoTo(static_cast<int>(*TypedNumber(*typed)) - 1);
}

bool VideoWindow::SetCaptureRate(std::optional<double> imagesPerSecond) {
    // A refused rate changes nothing and shows no message; the caller learns of it from the
    // result.
    if (!m_film->SetCaptureRate(imagesPerSecond)) return false;
    // Read back from the film after the change, so that taking a rate back shows the one the film
    // then uses.
    m_message = "temps à " + RateText(m_film->CaptureRate()) + " images/s";
    if (IsOpen()) Draw();
    return true;
}

void VideoWindow::AskCaptureRate() {
    const auto given = m_film->GivenCaptureRate();
    auto typed = AskText(this, "cadence de prise de vue (images/s ; vide : celle du film)",
                         given ? RateText(*given) : "", [](std::string_view text) {
                             // Blanks are accepted before the number is parsed, since they mean
                             // returning to the film's own rate.
                             if (text.find_first_not_of(' ') == std::string_view::npos) return std::string();
                             const auto n = TypedNumber(text);
                             if (n && *n > 0) return std::string();
                             return std::string("Taper un nombre d'images par seconde (par exemple « 240 »), "
                                                "ou rien pour la cadence du film.");
                         });
    if (!typed || !IsOpen()) return;
    // Blanks must be sorted out here too: they passed the check but give no number to dereference.
    if (typed->find_first_not_of(' ') == std::string::npos)
        SetCaptureRate(std::nullopt);
    else
        SetCaptureRate(*TypedNumber(*typed));
}

void VideoWindow::RemoveLastPoint() {
    // The sheet does not say which point it removed, so the images are listed beforehand and the
    // one that has lost its point is found by comparison. If images 3, 4 and 5 had points and 5 no
    // longer does, image 5 is shown.
    const std::vector<int> before = m_points.Images();
    if (!m_points.RemoveLast()) return;
    // The image whose point went is shown again, to point it anew.
    for (int image : before)
        if (!m_points.At(image)) m_current = image;
    if (IsOpen()) Draw();
}

void VideoWindow::TakeFound(const core::Expected<std::vector<video::TrackedPoint>>& found) {
    // A failed search leaves the points as they were.
    if (!found) {
        if (IsOpen()) Draw();
        GraphMessageWhole(found.message());
        return;
    }
    // Found points are merged into the sheet: images the search did not return keep the points
    // they had, and the image shown does not change.
    for (const auto& p : *found)
        m_points.Set(p.Image, p.Pixel);
    m_message = "pointage automatique : " + std::to_string(found->size()) + " image(s)";
    if (IsOpen()) Draw();
}

void VideoWindow::FollowFrom(video::Point pixel) {
    // From the image shown to the last one: started at index 20 of 100 images, it covers 20 to 99
    // and leaves earlier points alone.
    TakeFound(video::TrackTemplate(*m_film, m_current, m_film->ImageCount() - 1, pixel));
}

void VideoWindow::FindMovingObject() {
    // Starts from the first image, whichever one is shown.
    TakeFound(video::TrackMovingBlob(*m_film, 0, m_film->ImageCount() - 1));
}

core::Expected<GraphWindow*> VideoWindow::MakeMeasureWindow() {
    // The rows are a converted copy, so pointing, scale or axes changed later do not reach a
    // measurement window already made.
    const auto rows = m_points.Measurements(m_film->Times(), m_zeroImage, m_calibration);
    if (rows.empty()) return core::Unexpected("Aucun point pointé : pas de mesures.");
    Series series;
    // The size is compared with the limit before the cast to unsigned, so the cast cannot cut it
    // short.
    if (rows.size() > Series::MaxCapacity || !series.Allocate(static_cast<unsigned>(rows.size())))
        return core::Unexpected("Mémoire insuffisante !");
    // Without a scale the values are labelled in pixels; with a scale that names no unit they are
    // in metres; otherwise the scale's own unit is used.
    const std::string unit = !m_scaled                            ? "pixels"
                             : m_calibration.Scaling.Unit.empty() ? "m"
                                                                  : m_calibration.Scaling.Unit;
    series.ColumnCount = 3;
    for (unsigned i = 0; i < rows.size(); ++i) {
        // The series counts its rows from 1, so rows[0] goes to row 1.
        series.X(i + 1) = Real(static_cast<long double>(rows[i].T));
        series.P(i + 1) = Real(static_cast<long double>(rows[i].X));
        series.A(i + 1) = Real(static_cast<long double>(rows[i].Y));
    }
    series.SetCount(static_cast<unsigned>(rows.size()));
    series.Title = String40(FileNameOf(m_film->Path()));
    series.AbscissaName = "t (s)";
    series.MainName = String40("x (" + unit + ")");
    series.AuxName = String40("y (" + unit + ")");

    std::int16_t x, y;
    Graph().FileCascade.Next(x, y);
    GraphWindow* w =
        GraphWindow::Init(x, y, static_cast<std::int16_t>(x + 350), static_cast<std::int16_t>(y + 100));
    if (!w) return core::Unexpected("Mémoire insuffisante !");
    Graph().NewGraphWindow = w;
    w->Data = std::move(series);
    // The series has just been moved away, so its capacity is read from the window's copy.
    w->Capacity = w->Data.Capacity();
    w->SetTitle(w->Title);
    w->Acquired = true;
    w->MarkChanged(); // pointed, not saved yet
    w->BuildMenus();
    // Comes last because the bounds are computed from the data, which must already be in the
    // window.
    w->AutoScale(); // draws the window with its bounds
    return w;
}

// Returns 1 for a key it has used and 0 for one it leaves to others.
int VideoWindow::HandleKey(Event& event) {
    if (event.Kind != EventKind::Key) return 0;
    CallGuard guard;
    switch (event.Key) {
    case KeyCode(0, ScanRight):
        GoTo(m_current + 1);
        return 1;
    case KeyCode(0, ScanLeft):
        GoTo(m_current - 1);
        return 1;
    case KeyCode(0, ScanPgDn):
        GoTo(m_current + 10);
        return 1;
    case KeyCode(0, ScanPgUp):
        GoTo(m_current - 10);
        return 1;
    case KeyCode(0, ScanHome):
        GoTo(0);
        return 1;
    case KeyCode(0, ScanEnd):
        GoTo(m_film->ImageCount() - 1);
        return 1;
    case KeyCode(0, ScanBackspace):
        RemoveLastPoint();
        return 1;
    case KeyCode(0, ScanEsc):
        // Esc cancels a waiting tool, including a scale with only its first point placed. When
        // pointing there is nothing to cancel, and the key is passed on.
        if (m_tool == Tool::Point) return 0;
        SetTool(Tool::Point);
        return 1;
    default:
        return 0;
    }
}

} // namespace graph
