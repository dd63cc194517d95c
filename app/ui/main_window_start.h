// What the program's start needs of the main window: the options it is made with, its making, and the
// files later starts hand to it. The start compiles against this alone, not the whole window.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMainWindow;
class QNetworkAccessManager;

namespace qv {

class UserPrompts;

/// What the program hands the main window at creation; tests replace the parts they fake.
struct TripMainFormOptions {
    /// The engine executable; empty: quarvelin64 beside this program.
    QString enginePath;
    /// The settings file; empty: quarvelin.in in the per-user configuration folder.
    QString settingsPath;
    /// The file named on the command line (absolute), opened once the window runs; may be empty.
    QString commandLineFile;
    /// Answers questions and shows messages; null: message boxes. Not owned; must outlive the window.
    UserPrompts* prompts = nullptr;
    /// The network of the map service; null: one of the program's own. Not owned.
    QNetworkAccessManager* network = nullptr;
};

/// The main window "Quarvelin", made with `options`.
std::unique_ptr<QMainWindow> MakeMainWindow(TripMainFormOptions options);
/// A later start's file for a window made by MakeMainWindow: the window comes to the front and opens
/// the file once it is free.
void HandOverToMainWindow(QMainWindow& window, const QString& file);
/// Finds out whether the main window `window` would open `file` handed over by a later start,
/// without holding the window up (see TripMainForm::checkHandOver): `verdict` runs on the window's
/// thread with the reason that goes back to the later start, empty when it opens the file.
void CheckHandOverOf(QMainWindow& window, const QString& file, std::function<void(const QString& refusal)> verdict);

} // namespace qv
