#pragma once
// The template file format: UTF-8 XML.
//
//   <Report Name="EtiquetaPaciente" Version="1" TwoPass="true">
//     <Variable Name="swFirma" Value="False"/>
//     <Page Name="Page1" Width="100" Height="70" LeftMargin="5" ...>
//       <Band Type="MasterData" Name="MasterData1" Height="60" DataSet="Etiquetas">
//         <Text Name="Memo1" Left="0" Top="0" Width="90" Height="6" FontSize="12"
//               FontStyle="Bold">Historia nº [Etiquetas."HISTORIA"]</Text>
//       </Band>
//     </Page>
//   </Report>
//
// Objects are Text, RichText (RTF as content, or DataSet/Field), Picture (DataSet/Field, File or
// Data in base64), Line, Shape, Barcode and Chart. Every property that differs from its default is
// an attribute; the text is the element's content. Unknown elements and attributes are skipped.
#include <QByteArray>
#include <QString>

#include "core/report/reportmodel.h"

namespace report {

// False with a Spanish message (and the line) when the bytes are no template.
bool ReadTemplate(const QByteArray& xml, ReportTemplate& out, QString* error = nullptr);
QByteArray WriteTemplate(const ReportTemplate& tpl);

bool LoadTemplateFile(const QString& path, ReportTemplate& out, QString* error = nullptr);
bool SaveTemplateFile(const QString& path, const ReportTemplate& tpl, QString* error = nullptr);

}  // namespace report
