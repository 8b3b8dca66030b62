#pragma once

#include <windows.h>

// The controls of a running series beside the plot: the dark light bulb
// that stops it, and the bulb that arms the next capture while the series
// waits for the operator (also on the Space key, through the window's
// accelerators). Two owner-drawn buttons in a column, each with its
// tooltip; they never keep the keyboard focus, so that Space is always the
// accelerator and never presses a focused button.
class SeriesControls {
public:
  static constexpr int StopId = 2001;
  static constexpr int ArmId = 2002;
  // The column's width, in pixels.
  static constexpr int Width = 56;

  explicit SeriesControls(HWND parent);

  // Puts the column at `left`, from the top.
  void place(int left);
  // Enables arming exactly while a capture waits for the operator.
  void showAwaitingArming(bool awaiting);
  bool armEnabled() const { return IsWindowEnabled(arm_) != FALSE; }
  // Draws one of the two buttons; false for another control.
  bool draw(const DRAWITEMSTRUCT& item) const;

private:
  HWND stop_;
  HWND arm_;
  HWND tips_;  // the tooltip control of both, owned by the parent
};
