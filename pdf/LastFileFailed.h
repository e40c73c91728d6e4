#pragma once

// 1 when the file most recently taken up by a batch was not written (or no
// file was taken up at all), 0 when it was written.
extern int g_lastFileFailed;
