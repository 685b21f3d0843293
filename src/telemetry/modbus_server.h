// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service's Modbus TCP server (libmodbus for the framing and the answers). Each client has
// a thread of its own, so a client that is slow, sends half a request or waits for a write to an
// instrument holds up nobody else; the server itself only reads what the handler hands it and
// never takes a lock of an instrument's thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/modbus_map.h"

namespace telemetry {

// The default port: 502 needs privileges a user's service has not; 5020 is the usual stand-in.
inline constexpr int kDefaultModbusPort = 5020;
inline constexpr const char* kDefaultModbusAddress = "127.0.0.1";
inline constexpr int kMaxModbusClients = 32;

// "[ADDRESS:]PORT" (an empty text is the defaults); false for anything else.
bool ParseModbusAddress(const std::string& text, std::string* address, int* port);

class ModbusServer {
public:
    struct Handler {
        // A unit's registers of one table; false when there is no such unit.
        std::function<bool(int unit, RegisterTable table, std::vector<std::uint16_t>* registers)>
            read;
        // Carries out a write of holding registers on the asking client's thread: 0, or the
        // Modbus exception code to answer.
        std::function<int(int unit, int address, const std::vector<std::uint16_t>& words)> write;
    };

    ModbusServer(std::string address, int port, Handler handler,
                 int maxClients = kMaxModbusClients);
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // Listens and starts accepting; false with the reason when the address cannot be had.
    bool Start(std::string* error);
    // Closes every client connection and waits for their threads.
    void Stop();
    int Port() const { return m_port; }

private:
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void Accept();
    void Serve(Client* client);
    // Answers one request; false when the connection is to be dropped.
    bool Answer(void* ctx, const std::uint8_t* request, int length, void* mapping);
    void Reap(bool all);

    std::string m_address;
    int m_port;
    Handler m_handler;
    int m_maxClients;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::list<std::unique_ptr<Client>> m_clients;
};

}  // namespace telemetry
