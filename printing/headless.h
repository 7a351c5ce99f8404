#pragma once

#include <QGuiApplication>

#include <memory>

namespace printing {

// The application of a program that shows nothing (rikomin-sheets,
// rikomin-web): it draws offscreen unless QT_QPA_PLATFORM says otherwise, so
// no display is needed, and the Japanese stand-in faces are registered.
// Started from cron, ssh or a service there is no session, and Qt says at
// start-up that it has no runtime folder, which the offscreen platform never
// uses; only that notice is held back.
std::unique_ptr<QGuiApplication> startHeadless(int& argc, char** argv, const QString& name);

} // namespace printing
