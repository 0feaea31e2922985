#pragma once
// The video window of "~F~ichier > pointage ~v~idéo": the current image of a film scaled
// into the window with its aspect kept (in the screen's four greys, dithered), its number
// and time, and the tools of the pointing: images, scale, origin and axes, pointing by
// hand (each click records the object at the image shown and goes to the next image,
// Backspace takes the last point back, a lens magnifies around the pointer while the
// button is held), automatic pointing (following the object from a click, or the moving
// blob on a still background) and the measurement window made from the points.

#include "video/calibration.h"
#include "video/film.h"
#include "video/pointing.h"
#include "video/tracking.h"
#include "video/view.h"
#include "windows/base_window.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace graph {

class GraphWindow;

class VideoWindow : public windows::BaseWindowType {
  public:
    // What the next click in the image does.
    enum class Tool { Point, ScaleFirst, ScaleSecond, Origin, XAxis, Follow };

    // The window of the film, opened at its first image; the film's French message when
    // it cannot be read (no window is made then).
    static core::Expected<VideoWindow*> Open(const std::string& path);
    explicit VideoWindow(std::unique_ptr<video::Film> film);

    void Draw() override;
    int HandleKey(toolkit::Event& event) override;

    // --- what the menus, keys and clicks do ---------------------------------------------
    void GoTo(int index); // kept within the film
    int Current() const { return m_current; }
    void SetTool(Tool tool);
    Tool CurrentTool() const { return m_tool; }
    // A click at that frame pixel: what the current tool does with the image pixel under it.
    void ClickAt(int frameX, int frameY);
    // Backspace: the last point taken back, and its image shown again.
    void RemoveLastPoint();
    // The moving blob over the whole film; the points found replace those of their images.
    void FindMovingObject();
    // The dialogs of "aller à l'image...", of the scale's length and of its pixels.
    void AskImage();
    void AskPixels();
    // The dialog of "cadence de prise de vue...": the rate a slow-motion film was shot at,
    // which its times then follow (nothing typed: the film's own rate, from its metadata
    // when they tell it, else the container's times).
    void AskCaptureRate();
    // That rate given, or taken back (nothing); false for a rate that is no positive number.
    bool SetCaptureRate(std::optional<double> imagesPerSecond);
    // t = 0 at the image shown; the axes back at the image's bottom-left corner; no point
    // left; the lens taken away or given back.
    void SetZeroHere();
    void ResetAxes();
    void ClearPoints();
    void ToggleLens();
    // The graph window of the points (t, x as P, y as A, in the scale's unit), drawn; a
    // French message when there is no point or no room for the window.
    core::Expected<GraphWindow*> MakeMeasureWindow();

    const video::PointingSheet& Points() const { return m_points; }
    const video::Calibration& Calibration() const { return m_calibration; }
    const video::Film& Film() const { return *m_film; }
    // Where the image is drawn in the client area (frame coordinates).
    video::ImageView View() const;

  private:
    void BuildVideoMenus();
    void DrawImage();
    void DrawMarks();
    void DrawInfo();
    void ShowLens(int frameX, int frameY);
    void FollowFrom(video::Point pixel);
    void TakeFound(const core::Expected<std::vector<video::TrackedPoint>>& found);
    void SetScale(core::Expected<video::Scale> scale);
    void AskLength();
    std::string ToolPrompt() const;
    std::string RateNote() const;

    std::unique_ptr<video::Film> m_film;
    int m_current = 0;
    int m_zeroImage = 0;
    Tool m_tool = Tool::Point;
    bool m_lens = true;
    video::PointingSheet m_points;
    video::Calibration m_calibration;
    bool m_scaled = false;
    video::Point m_scaleFirst, m_scaleSecond;
    std::string m_message; // the last thing the window says on its information line
};

} // namespace graph
