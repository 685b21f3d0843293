// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/modbus_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLoggingCategory>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/log.h"

namespace telemetry {

namespace {

// A client that says nothing for this long is let go, so that a vanished one frees its slot.
constexpr int kIdleSeconds = 300;
// The pieces of a request that come one after another within this (libmodbus's byte time-out).
constexpr int kByteTimeoutMs = 500;
constexpr int kHeader = 7;  // MBAP header, the unit identifier its last byte

std::uint16_t Word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

bool ParseModbusAddress(const std::string& text, std::string* address, int* port) {
    *address = kDefaultModbusAddress;
    *port = kDefaultModbusPort;
    if (text.empty()) {
        return true;
    }
    const std::size_t colon = text.rfind(':');
    const std::string number = colon == std::string::npos ? text : text.substr(colon + 1);
    if (colon != std::string::npos) {
        *address = text.substr(0, colon);
        in_addr parsed{};
        if (::inet_pton(AF_INET, address->c_str(), &parsed) != 1) {
            return false;
        }
    }
    int value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size() || value < 1 || value > 65535) {
        return false;
    }
    *port = value;
    return true;
}

ModbusServer::ModbusServer(std::string address, int port, Handler handler, int maxClients)
    : m_address(std::move(address)),
      m_port(port),
      m_handler(std::move(handler)),
      m_maxClients(maxClients) {}

ModbusServer::~ModbusServer() {
    Stop();
}

bool ModbusServer::Start(std::string* error) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        *error = std::string("Modbus TCP: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(m_port));
    ::inet_pton(AF_INET, m_address.c_str(), &addr.sin_addr);
    // Every pending connection is taken: one beyond the slots is then closed at once.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, m_maxClients * 2) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        *error = "Modbus TCP on " + m_address + ":" + std::to_string(m_port) + ": " +
                 std::strerror(errno);
        if (errno == EACCES && m_port < 1024) {
            *error += " (a port below 1024 needs cap_net_bind_service; see the README)";
        }
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    socklen_t length = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
    qCInfo(lcService).noquote() << QStringLiteral("Modbus TCP server on %1:%2")
                                       .arg(QString::fromStdString(m_address))
                                       .arg(m_port);
    return true;
}

void ModbusServer::Stop() {
    if (!m_acceptor.joinable()) {
        return;
    }
    m_stop = true;
    const char byte = 0;
    (void)!::write(m_wake[1], &byte, 1);
    m_acceptor.join();
    {
        std::lock_guard lock(m_mutex);
        for (const auto& client : m_clients) {
            ::shutdown(client->fd, SHUT_RDWR);  // its receive returns
        }
    }
    Reap(true);
    for (int fd : {m_listenFd, m_wake[0], m_wake[1]}) {
        ::close(fd);
    }
    m_listenFd = m_wake[0] = m_wake[1] = -1;
}

void ModbusServer::Reap(bool all) {
    std::list<std::unique_ptr<Client>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (all || (*it)->done) {
                ended.push_back(std::move(*it));
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& client : ended) {
        client->thread.join();
        ::close(client->fd);
    }
}

void ModbusServer::Accept() {
    while (!m_stop) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, 1000);
        Reap(false);
        if (ready <= 0 || (fds[1].revents & POLLIN) != 0) {
            continue;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        if (static_cast<int>(m_clients.size()) >= m_maxClients) {
            qCWarning(lcService) << "Modbus TCP: a client beyond" << m_maxClients << "was closed";
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>();
        client->fd = fd;
        Client* raw = client.get();
        m_clients.push_back(std::move(client));
        raw->thread = std::thread([this, raw] { Serve(raw); });
    }
}

void ModbusServer::Serve(Client* client) {
    // The context only frames and answers on the client's socket; it never connects.
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", m_port);
    const int input = RegisterCount(RegisterTable::Input);
    const int holding = RegisterCount(RegisterTable::Holding);
    modbus_mapping_t* mapping = modbus_mapping_new_start_address(
        0, 0, 0, 0, 0, static_cast<unsigned>(holding), 0, static_cast<unsigned>(input));
    if (ctx != nullptr && mapping != nullptr) {
        modbus_set_socket(ctx, client->fd);
        modbus_set_indication_timeout(ctx, kIdleSeconds, 0);
        modbus_set_byte_timeout(ctx, 0, kByteTimeoutMs * 1000);
        std::uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!m_stop) {
            const int length = modbus_receive(ctx, request);
            if (length < 0) {
                break;  // closed, idle too long, or not a request: the connection is dropped
            }
            if (length > 0 && !Answer(ctx, request, length, mapping)) {
                break;
            }
        }
    }
    if (mapping != nullptr) {
        modbus_mapping_free(mapping);
    }
    if (ctx != nullptr) {
        modbus_free(ctx);
    }
    // The peer hears of it now; the descriptor is closed by Reap, so its number is not reused
    // while Stop may still shut it down.
    ::shutdown(client->fd, SHUT_RDWR);
    client->done = true;
}

bool ModbusServer::Answer(void* context, const std::uint8_t* req, int length, void* map) {
    auto* ctx = static_cast<modbus_t*>(context);
    auto* mapping = static_cast<modbus_mapping_t*>(map);
    // The header's length must be what came (libmodbus frames by the function code): anything
    // else is no Modbus TCP request, and the rest of the stream cannot be trusted.
    if (length < kHeader + 1 || Word(req + 2) != 0 || Word(req + 4) != length - 6) {
        return false;
    }
    const int unit = req[6];
    const int function = req[7];
    std::vector<std::uint16_t> registers;
    switch (function) {
        case MODBUS_FC_READ_INPUT_REGISTERS:
        case MODBUS_FC_READ_HOLDING_REGISTERS: {
            const RegisterTable table = function == MODBUS_FC_READ_INPUT_REGISTERS
                                            ? RegisterTable::Input
                                            : RegisterTable::Holding;
            if (!m_handler.read(unit, table, &registers)) {
                break;
            }
            std::uint16_t* target = table == RegisterTable::Input ? mapping->tab_input_registers
                                                                  : mapping->tab_registers;
            std::copy(registers.begin(), registers.end(), target);
            return modbus_reply(ctx, req, length, mapping) >= 0;
        }
        case MODBUS_FC_WRITE_SINGLE_REGISTER:
        case MODBUS_FC_WRITE_MULTIPLE_REGISTERS: {
            if (!m_handler.read(unit, RegisterTable::Holding, &registers)) {
                break;
            }
            const int address = Word(req + 8);
            std::vector<std::uint16_t> words;
            if (function == MODBUS_FC_WRITE_SINGLE_REGISTER) {
                words.push_back(Word(req + 10));
            } else {
                const int count = Word(req + 10);
                if (count < 1 || count > MODBUS_MAX_WRITE_REGISTERS || req[12] != count * 2 ||
                    length != kHeader + 6 + count * 2) {
                    return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE) >=
                           0;
                }
                for (int i = 0; i < count; ++i) {
                    words.push_back(Word(req + 13 + 2 * i));
                }
            }
            const int exception = m_handler.write(unit, address, words);
            if (exception != 0) {
                return modbus_reply_exception(ctx, req, static_cast<unsigned>(exception)) >= 0;
            }
            // The echo of a write; the values themselves are what the instrument holds now.
            std::copy(registers.begin(), registers.end(), mapping->tab_registers);
            return modbus_reply(ctx, req, length, mapping) >= 0;
        }
        default:
            return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_ILLEGAL_FUNCTION) >= 0;
    }
    // No instrument has this unit: what a gateway says of a device behind it that does not
    // answer, so that a SCADA marks that device, not the gateway, as failed.
    return modbus_reply_exception(ctx, req, MODBUS_EXCEPTION_GATEWAY_TARGET) >= 0;
}

}  // namespace telemetry
