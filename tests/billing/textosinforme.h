#pragma once
// The texts a prepared report shows, for the billing reports' tests.
#include <QStringList>
#include <QTextLayout>
#include <variant>

#include "core/report/tklreport.h"

// The texts of each prepared page, joined by "|".
inline QStringList Paginas(const TklReport& r) {
  QStringList out;
  for (const report::PreparedPage& page : r.Prepared().pages) {
    QStringList textos;
    for (const report::PageItem& item : page.items)
      if (const auto* t = std::get_if<report::TextItem>(&item)) textos << t->layout->text();
    out << textos.join('|');
  }
  return out;
}

// Every page's texts, joined by "|".
inline QString TextosDe(const TklReport& r) { return Paginas(r).join('|'); }
