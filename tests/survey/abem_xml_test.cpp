// Guards the ABEM protocol files as XML: a file that an XML reader refuses, or whose measures,
// transmitters and receivers do not come out as written.

#include "survey_test_support.h"

#include "survey/abem_protocol.h"

#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AbemProtocolXml, ParsesWithMeasuresAndReceivers) {
    struct Case {
        const char* name;
        DesignerState design;
        ArrayKind array;
        int channels;
    };
    DesignerState wenner;
    BuildLevels(wenner, ArrayKind::Wenner, subarray::Alpha);
    SelectDefaultCells(wenner, ArrayKind::Wenner);
    BuildQuadrupoles(wenner, ArrayKind::Wenner, subarray::Alpha);
    for (const Case& c : {Case{"dipole-dipole", test::dipoleDipoleDesign(), ArrayKind::DipoleDipole, 2},
                          Case{"pole-pole", test::polePoleDesign(), ArrayKind::PolePole, 8},
                          Case{"Wenner", wenner, ArrayKind::Wenner, 20}}) {
        const std::vector<Quadrupole>& list = c.design.quadrupoles;
        const auto measures = AbemMeasures(list, c.channels);
        const std::string text = AbemProtocolText(list, measures, c.array);
        QXmlStreamReader xml(QByteArray::fromStdString(text));
        int measureCount = 0, receiverCount = 0, focusCount = 0;
        QString name;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("Measure")) ++measureCount;
            if (xml.name() == QLatin1String("Rx")) ++receiverCount;
            if (xml.name() == QLatin1String("X")) {
                bool ok = false;
                xml.readElementText().trimmed().toDouble(&ok);
                focusCount += ok ? 1 : 0;
            }
            if (xml.name() == QLatin1String("Name")) name = xml.readElementText().trimmed();
        }
        EXPECT_FALSE(xml.hasError()) << c.name << ": " << xml.errorString().toStdString();
        EXPECT_EQ(measureCount, static_cast<int>(measures.size())) << c.name;
        EXPECT_EQ(receiverCount, static_cast<int>(list.size())) << c.name;
        EXPECT_EQ(focusCount, static_cast<int>(list.size())) << c.name;
        EXPECT_FALSE(name.isEmpty()) << c.name;
    }
}

} // namespace
} // namespace qv
