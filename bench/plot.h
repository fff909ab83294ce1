/*
 * Fits all series to one pair of axes and writes the SVG text to the file in a single pass. Later
 * elements are painted over earlier ones, so the background and grid come first and the curves
 * after them. Data points reach the page through two mappings, PX and PY, which depend on the
 * maxima found beforehand.
 */
#pragma once

// A line plot of speedup against threads as a standalone SVG file: one line per
// variant, the ideal speedup dashed, axes with ticks.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace Plot {

// X and Y run in parallel: Y needs a value for each X. The points are joined in the order given,
// so X should be ascending.
struct TSeries {
  std::string Name;
  std::vector<double> X, Y;
};

// Writes the plot to Path; false if the file cannot be written.
inline bool WriteSpeedupSvg(const std::string& Path, const std::string& Title, const std::vector<TSeries>& Series) {
  std::FILE* File = std::fopen(Path.c_str(), "w");
  if (!File) return false;
  // Sizes in pixels; the wide right margin holds the legend.
  const double Width = 720, Height = 460, Left = 64, Right = 190, Top = 44, Bottom = 56;
  // Starting at 1 keeps the divisions in PX and PY away from zero, even with no series at all.
  double MaxX = 1, MaxY = 1;
  for (const TSeries& S : Series) {
    for (double X : S.X) MaxX = std::max(MaxX, X);
    for (double Y : S.Y) MaxY = std::max(MaxY, Y);
  }
  MaxY = std::max(MaxY, MaxX);  // room for the ideal line
  // 466 by 360 pixels with the sizes above.
  const double PlotW = Width - Left - Right, PlotH = Height - Top - Bottom;
  // With MaxX = 16, X = 8 lands at 64 + 0.5 * 466 = 297.
  const auto PX = [&](double X) { return Left + X / MaxX * PlotW; };
  // SVG's y grows downwards, hence the subtraction: 0 maps to 404, the bottom edge, and MaxY to
  // 44, the top.
  const auto PY = [&](double Y) { return Top + PlotH - Y / MaxY * PlotH; };
  const char* Colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

  std::fprintf(File,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
               "font-family=\"sans-serif\" font-size=\"13\">\n"
               "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
               Width, Height);
  // The title, like the series names below, goes in unescaped, so it must already be valid XML
  // text.
  std::fprintf(File, "<text x=\"%.0f\" y=\"24\" font-size=\"15\">%s</text>\n", Left, Title.c_str());
  // Ticks: every thread count on x, whole numbers on y.
  const int StepY = MaxY > 24 ? 4 : MaxY > 12 ? 2 : 1;
  // Up to 12 each whole number gets a line, up to 24 every second, beyond that every fourth: MaxY
  // = 30 gives 0, 4, ... 28. The 4 pixels added to the label's y centre it on its line.
  for (int Y = 0; Y <= static_cast<int>(MaxY); Y += StepY)
    std::fprintf(File,
                 "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                 "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%d</text>\n",
                 Left, PY(Y), Left + PlotW, PY(Y), Left - 6, PY(Y) + 4, Y);
  std::vector<double> Xs;
  for (const TSeries& S : Series) Xs.insert(Xs.end(), S.X.begin(), S.X.end());
  // unique removes only neighbouring duplicates, so the values are sorted first: 1, 4, 8 and 1, 8,
  // 16 become 1, 4, 8, 16.
  std::sort(Xs.begin(), Xs.end());
  Xs.erase(std::unique(Xs.begin(), Xs.end()), Xs.end());
  for (double X : Xs)
    std::fprintf(File,
                 "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                 "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%g</text>\n",
                 PX(X), Top, PX(X), Top + PlotH, PX(X), Top + PlotH + 18, X);
  std::fprintf(File,
               "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#444\"/>\n"
               "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">threads</text>\n"
               "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">"
               "speedup over the plain loop</text>\n",
               Left, Top, PlotW, PlotH, Left + PlotW / 2, Height - 14, Top + PlotH / 2);
  // Speedup equal to threads, so both ends use MaxX. It meets the top right corner only if no
  // speedup exceeds MaxX.
  std::fprintf(File,
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" stroke-dasharray=\"5 4\"/>\n",
               PX(0), PY(0), PX(MaxX), PY(MaxX));
  for (std::size_t I = 0; I < Series.size(); ++I) {
    const TSeries& S = Series[I];
    // The colours repeat from the ninth series on.
    const char* Colour = Colours[I % std::size(Colours)];
    // The points attribute stays open across several writes; the circles have to wait until it is
    // closed.
    std::fprintf(File, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\" points=\"", Colour);
    for (std::size_t P = 0; P < S.X.size(); ++P) std::fprintf(File, "%.1f,%.1f ", PX(S.X[P]), PY(S.Y[P]));
    std::fprintf(File, "\"/>\n");
    // A series with a single point has no visible line, only this circle.
    for (std::size_t P = 0; P < S.X.size(); ++P)
      std::fprintf(File, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>\n", PX(S.X[P]), PY(S.Y[P]), Colour);
    // Legend rows are 22 pixels apart: 54 for the first series, 76 for the second.
    const double LegendY = Top + 10 + 22 * static_cast<double>(I);
    std::fprintf(File,
                 "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"/>"
                 "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                 Left + PlotW + 14, LegendY, Left + PlotW + 38, LegendY, Colour, Left + PlotW + 44, LegendY + 4,
                 S.Name.c_str());
  }
  // The ideal line takes the row after the last series, at 120 when there are three.
  const double LegendY = Top + 10 + 22 * static_cast<double>(Series.size());
  std::fprintf(File,
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" stroke-dasharray=\"5 4\"/>"
               "<text x=\"%.1f\" y=\"%.1f\">ideal</text>\n</svg>\n",
               Left + PlotW + 14, LegendY, Left + PlotW + 38, LegendY, Left + PlotW + 44, LegendY + 4);
  // fclose writes out what is still buffered, so a full disk may show only here.
  return std::fclose(File) == 0;
}

}  // namespace Plot
