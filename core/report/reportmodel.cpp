#include "core/report/reportmodel.h"

namespace report {

namespace {

// One body serves both const and non-const lookups. Pages and bands are searched in order, and the
// first case-insensitive match is returned.
template <class T, class B>
B* FindBandIn(T& tpl, const QString& name) {
  for (auto& p : tpl.pages)
    for (auto& b : p.bands)
      if (b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
  return nullptr;
}

// Searches every object of every band of every page, in order.
template <class T, class O>
O* FindObjectIn(T& tpl, const QString& name) {
  for (auto& p : tpl.pages)
    for (auto& b : p.bands)
      for (auto& o : b.objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
  return nullptr;
}

}  // namespace

// Each overload picks the template arguments that match its constness.
ReportBand* ReportTemplate::FindBand(const QString& name) { return FindBandIn<ReportTemplate, ReportBand>(*this, name); }
const ReportBand* ReportTemplate::FindBand(const QString& name) const {
  return FindBandIn<const ReportTemplate, const ReportBand>(*this, name);
}
ReportObject* ReportTemplate::FindObject(const QString& name) {
  return FindObjectIn<ReportTemplate, ReportObject>(*this, name);
}
const ReportObject* ReportTemplate::FindObject(const QString& name) const {
  return FindObjectIn<const ReportTemplate, const ReportObject>(*this, name);
}

}  // namespace report
