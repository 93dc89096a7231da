// A web server on 127.0.0.1 (a port the system picks) that serves the files of a folder,
// redirects the paths it is told to and asks a password for others, answered on the GUI
// thread's Qt loop. Two servers are two origins (their ports differ).
#pragma once

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <set>
#include <string>

class PageServer {
public:
    explicit PageServer(std::string folder) : m_folder(std::move(folder))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    std::string Url(const std::string& path) const { return Origin() + "/" + path; }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }

    // `path` answers 302 to `location`.
    void Redirect(const std::string& path, const std::string& location) { m_redirects[path] = location; }
    // `path` answers 401, asking for a user and password.
    void AskPassword(const std::string& path) { m_private.insert(path); }

private:
    void Answer(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        QByteArray path = request.split(' ').value(1);
        m_requests.erase(socket);
        if (auto redirect = m_redirects.find(path.mid(1).toStdString()); redirect != m_redirects.end()) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + QByteArray::fromStdString(redirect->second) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (m_private.count(path.mid(1).toStdString())) {
            socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"tarnwick\"\r\n"
                          "Content-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        QFile file(QString::fromStdString(m_folder) + QString::fromUtf8(path.split('?').value(0)));
        QByteArray body;
        QByteArray status = "404 Not Found";
        if (!path.contains("..") && file.open(QIODevice::ReadOnly)) {
            body = file.readAll();
            status = "200 OK";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    std::string m_folder;
    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_requests;
    std::map<std::string, std::string> m_redirects;
    std::set<std::string> m_private;
};
