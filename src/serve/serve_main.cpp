// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <ctime>

#include "serve/service.h"
#include "telemetry/mqtt_publisher.h"

namespace serve {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(QuorvelServe)
};

void Complain(const QString& text) {
    std::fprintf(stderr, "serve: %s\n", text.toLocal8Bit().constData());
}

// The first line of the file, without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadSecret(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.handle(), &st) == 0 && (st.st_mode & 077) != 0) {
        Complain(Texts::tr("the password file %1 can be read by others: make it mode 0600")
                     .arg(QString::fromStdString(path)));
    }
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return line.toStdString();
}

}  // namespace

int Main(const QStringList& args) {
    QString problem;
    const std::optional<Options> options = ParseOptions(args, &problem);
    if (!options) {
        Complain(problem);
        std::fputs(Usage().toLocal8Bit().constData(), stderr);
        return 1;
    }
    telemetry::BrokerOptions broker;
    bool tls = false;
    telemetry::ParseBrokerUrl(options->brokerUrl, &broker.host, &broker.port, &tls);
    broker.caFile = options->caFile;
    broker.username = options->username;
    if (!options->passwordFile.empty()) {
        const std::optional<std::string> secret = ReadSecret(options->passwordFile);
        if (!secret) {
            Complain(Texts::tr("cannot read the password file %1")
                         .arg(QString::fromStdString(options->passwordFile)));
            return 4;
        }
        broker.password = *secret;
    }
    const std::string hostTopic = options->prefix + "/" + options->hostName;
    broker.clientId =
        options->clientId.empty() ? "quorvel-" + options->hostName : options->clientId;
    broker.willTopic = hostTopic + "/status";
    broker.willPayload = "offline";

    // Signals are taken by this thread alone, so every thread started below inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    telemetry::Publisher publisher(broker, options->queueBound, options->qos,
                                   hostTopic + "/dropped");
    std::string error;
    if (!publisher.Start(&error)) {
        Complain(QString::fromStdString(error));
        return 4;
    }
    publisher.SetRetained(hostTopic + "/status", "online");
    int status = 0;
    {
        Service service(*options, publisher);
        if (!service.Start(&error)) {
            Complain(QString::fromStdString(error));
            status = 3;
        } else {
            const timespec period{options->usbRescanMs / 1000,
                                  (options->usbRescanMs % 1000) * 1000000L};
            for (;;) {
                siginfo_t info{};
                const int signal = sigtimedwait(&stopSignals, &info, &period);
                if (signal == SIGINT || signal == SIGTERM) {
                    break;
                }
                service.Tick();
            }
        }
        service.Shutdown();  // every instrument signed off and offline before the host
    }
    publisher.SetRetained(hostTopic + "/status", "offline");
    publisher.Stop(2000);
    return status;
}

}  // namespace serve
