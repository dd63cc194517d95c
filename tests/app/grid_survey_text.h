#pragma once

// Survey texts in the column-header data format for the main-window tests.

#include "core/number_text.h"

#include <QByteArray>

#include <string>

namespace qv::test {

/// Dipole-dipole data along every row and column of an nx x ny electrode grid, dipoles one spacing
/// long, n = 1..3, apparent resistivity `value` everywhere; at most `records` records (-1: all).
inline std::string gridSurveyString(int nx, int ny, double step, int records = -1, int value = 100) {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\r\n";
    int written = 0;
    auto put = [&](int ax, int ay, int bx, int by, int mx, int my, int qx, int qy) {
        if (records >= 0 && written >= records) return;
        const int p[8] = {ax, ay, bx, by, mx, my, qx, qy};
        for (int k = 0; k < 4; ++k)
            text += FloatToTextDigits(p[2 * k] * step, 2, 0) + " " + FloatToTextDigits(p[2 * k + 1] * step, 2, 0) + " 0 ";
        text += std::to_string(value) + "\r\n";
        ++written;
    };
    for (int y = 0; y < ny; ++y)
        for (int a = 0; a + 3 < nx; ++a)
            for (int n = 1; n <= 3 && a + n + 2 < nx; ++n) put(a + 1, y, a, y, a + n + 1, y, a + n + 2, y);
    for (int x = 0; x < nx; ++x)
        for (int a = 0; a + 3 < ny; ++a)
            for (int n = 1; n <= 3 && a + n + 2 < ny; ++n) put(x, a + 1, x, a, x, a + n + 1, x, a + n + 2);
    return text;
}

inline QByteArray gridSurveyText(int nx, int ny, double step, int records = -1) {
    return QByteArray::fromStdString(gridSurveyString(nx, ny, step, records));
}

/// A line of 12 electrodes 1 m apart measured as Wenner arrays with chargeabilities (per cent).
inline QByteArray wennerIpLine() {
    QByteArray text = "c1x c2x p1x p2x res eta_a\n";
    for (int a = 1; a <= 3; ++a)
        for (int x = 0; x + 3 * a <= 11; ++x)
            text += QByteArray::number(x) + " " + QByteArray::number(x + 3 * a) + " " + QByteArray::number(x + a) + " " +
                    QByteArray::number(x + 2 * a) + " " + QByteArray::number(10.0 / a + 0.1 * x) + " " +
                    QByteArray::number(2.0 + 0.5 * a + 0.1 * x) + "\n";
    return text;
}

} // namespace qv::test
