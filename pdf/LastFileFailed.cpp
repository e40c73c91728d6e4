/*
 * Defines the shared flag that ReportResult raises on failure.
 */
#include "LastFileFailed.h"

int g_lastFileFailed = 0;
