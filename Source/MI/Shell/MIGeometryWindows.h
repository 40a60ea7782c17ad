#pragma once
// The windows the timeline geometry functions make for their callers.

#include <QString>

#include <memory>

#include "Source/MI/Model/MIGeometry.h"

class QDialog;

inline constexpr int kMINewClipSheetContentWidth = 400;
inline constexpr int kMINewClipSheetContentHeight = 400;

// An empty window of 400 by 400 content pixels with a title bar, a close button and a
// resizable frame, for a caller that fills it and runs it as a sheet of its document
// window. It is neither placed, nor titled, nor shown here: `origin` and `title` are
// accepted for the callers' sake and not used, and no native window exists until it is
// shown.
std::unique_ptr<QDialog> CreateNewClipSheetWindow(NSPoint origin, const QString& title);
