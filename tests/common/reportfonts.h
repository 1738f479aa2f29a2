#pragma once
// The two report fonts the start-up makes, for tests that load or save settings without a start.
#include <QFont>

#include "core/startup.h"

struct ReportFonts {
  ReportFonts() {
    TextFont = new QFont("DejaVu Sans", 10);
    TitleFont = new QFont("DejaVu Sans", 12);
  }
  ~ReportFonts() {
    delete TextFont;
    delete TitleFont;
    TextFont = TitleFont = nullptr;
  }
  ReportFonts(const ReportFonts&) = delete;
  ReportFonts& operator=(const ReportFonts&) = delete;
};
