#pragma once

// Anchor flags of the dialog layout, one set per axis. The start edge is the left or top edge,
// the end edge the right or bottom edge.
inline constexpr unsigned LAYOUT_KEEPSIZE = 1; // the control keeps its recorded size
inline constexpr unsigned LAYOUT_PINSTART = 2; // the start edge keeps its recorded position
inline constexpr unsigned LAYOUT_PINEND = 4;   // the end edge keeps its distance to the dialog's

// The combinations the templates use, named by what the control does on that axis.
inline constexpr unsigned ANCHOR_SCALED = 0;                        // both edges scale
inline constexpr unsigned ANCHOR_SCALED_KEEPSIZE = LAYOUT_KEEPSIZE; // start scales, size kept
inline constexpr unsigned ANCHOR_START_SCALED = LAYOUT_PINSTART;    // start fixed, end scales
inline constexpr unsigned ANCHOR_FIXED = LAYOUT_KEEPSIZE | LAYOUT_PINSTART;    // does not move
inline constexpr unsigned ANCHOR_FOLLOW_END = LAYOUT_KEEPSIZE | LAYOUT_PINEND; // moves with end
inline constexpr unsigned ANCHOR_STRETCH = LAYOUT_PINSTART | LAYOUT_PINEND;    // grows with dialog
