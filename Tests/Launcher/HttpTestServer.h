#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

namespace LauncherTest
{
	// A small HTTP/1.1 server on 127.0.0.1 speaking the web site's requests, one request per
	// connection. It records every request it reads and answers through the handler, or, when
	// silent, keeps the connection open without a word until it is stopped. A reply may stall:
	// its head and the first bytes of its body go out, then nothing more until the server stops;
	// or be cut: the same bytes go out and the connection closes. After UseTls it speaks HTTPS
	// only; a client that refuses its certificate leaves no request behind.
	class HttpTestServer
	{
	public:
		struct Request
		{
			std::string method;
			std::string target;
			std::map<std::string, std::string> headers; // names in lower case
			std::string body;
		};

		struct Reply
		{
			int status = 200;
			std::string body;
			// With stall, only this many bytes of the body are sent before the reply stalls; with
			// cut, before the connection closes (the head still announces the whole body).
			bool stall = false;
			std::size_t sent = 0;
			bool cut = false;
		};

		// The query's values by name, percent-escapes decoded ("+" stays "+").
		static std::map<std::string, std::string> Query(const std::string& target)
		{
			std::map<std::string, std::string> values;
			const std::size_t question = target.find('?');
			if (question == std::string::npos) return values;
			std::size_t at = question + 1;
			while (at <= target.size())
			{
				std::size_t end = target.find('&', at);
				if (end == std::string::npos) end = target.size();
				const std::string pair = target.substr(at, end - at);
				const std::size_t equals = pair.find('=');
				if (!pair.empty()) values[Decode(pair.substr(0, equals))] = equals == std::string::npos ? std::string() : Decode(pair.substr(equals + 1));
				at = end + 1;
			}
			return values;
		}

		static std::string Decode(const std::string& text)
		{
			std::string out;
			for (std::size_t n = 0; n < text.size(); ++n)
			{
				if (text[n] == '%' && n + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[n + 1])) && std::isxdigit(static_cast<unsigned char>(text[n + 2])))
				{
					out.push_back(static_cast<char>(std::stoi(text.substr(n + 1, 2), nullptr, 16)));
					n += 2;
				}
				else
				{
					out.push_back(text[n]);
				}
			}
			return out;
		}

		// The engine file service below path (the app-data endpoint's path, "/appdata/orvex/"),
		// answering from tables a test fills: "getversions" lists versions, "listfiles" the files
		// of the channel named by "version" (or {"error": error} when error is set, or for a channel
		// it does not know), "download" the bytes of the file named by "file" in that channel.
		// Anything else gets 404.
		struct FileService
		{
			struct File
			{
				std::string name; // with its group: "common/Bin/a.txt"
				int64_t time = 0;
				std::string bytes;
				int type = 1;
			};

			std::string path = "/appdata/orvex/";
			// The version entries as sent: {"name": ..., "time": ...}.
			nlohmann::json versions = nlohmann::json::array();
			std::map<std::string, std::vector<File>> files;
			std::string error;

			Reply Answer(const Request& request) const
			{
				if (request.target.compare(0, path.size() + 1, path + "?") != 0) return {404, "{}"};
				auto query = Query(request.target);
				const std::string action = query["action"];
				if (action == "getversions") return {200, nlohmann::json({{"results", versions}}).dump()};
				const auto channel = files.find(query["version"]);
				if (action == "listfiles")
				{
					if (!error.empty() || channel == files.end()) return {200, nlohmann::json({{"error", error.empty() ? "Unknown version." : error}}).dump()};
					nlohmann::json results = nlohmann::json::array();
					for (const File& file : channel->second)
					{
						results.push_back({{"type", file.type}, {"name", file.name}, {"time", file.time}, {"size", file.bytes.size()}});
					}
					return {200, nlohmann::json({{"results", results}}).dump()};
				}
				if (action == "download" && channel != files.end())
				{
					for (const File& file : channel->second)
					{
						if (file.name == query["file"]) return {200, file.bytes};
					}
				}
				return {404, "{}"};
			}
		};

		// The community site's mod listings, "/community/api/downloads/files?sortBy=...&sortDir=desc",
		// for the one token it knows (others get the site's refusal), and files by their path and
		// query: pictures and mod archives. Anything else gets 404.
		struct ModSite
		{
			std::string token = "tok";
			// The reply bodies by "sortBy".
			std::map<std::string, std::string> listings;
			std::map<std::string, Reply> files;

			Reply Answer(const Request& request) const
			{
				const std::string listing = "/community/api/downloads/files?";
				if (request.target.compare(0, listing.size(), listing) == 0)
				{
					const auto authorization = request.headers.find("authorization");
					if (authorization == request.headers.end() || authorization->second != "Bearer " + token) return {401, R"({"errorMessage": "Invalid token."})"};
					auto query = Query(request.target);
					const auto found = listings.find(query["sortBy"]);
					if (query["sortDir"] != "desc" || found == listings.end()) return {404, "{}"};
					return {200, found->second};
				}
				const auto file = files.find(request.target);
				return file == files.end() ? Reply{404, "{}"} : file->second;
			}
		};

		using Answer = std::function<Reply(const Request&)>;

		// The answer the serving thread calls; a test may swap it while a request from an
		// earlier step is still being answered, so it is swapped and read under a lock.
		class Handler
		{
			mutable std::mutex lock;
			Answer answer;

		public:
			explicit Handler(Answer first) : answer(std::move(first)) {}
			Handler& operator=(Answer next)
			{
				{
					std::lock_guard<std::mutex> guard(lock);
					answer.swap(next);
				}
				return *this;
			}
			Answer Get() const
			{
				std::lock_guard<std::mutex> guard(lock);
				return answer;
			}
			Reply operator()(const Request& request) const
			{
				return Get()(request);
			}
		};

		Handler handler{[](const Request&) { return Reply{404, "{}"}; }};
		std::atomic<bool> silent{false};

		HttpTestServer()
		{
			listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
			sockaddr_in address = {};
			address.sin_family = AF_INET;
			address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
			::listen(listener, 16);
			socklen_t length = sizeof(address);
			::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
			port = ntohs(address.sin_port);
			thread = std::thread([this] { Serve(); });
		}

		~HttpTestServer()
		{
			stopping = true;
			thread.join();
			::close(listener);
			if (tls) SSL_CTX_free(tls);
		}

		// Serves HTTPS from now on with the certificate chain and key of the PEM files; false
		// when they do not load. Call before the first request.
		bool UseTls(const std::string& certificates, const std::string& key)
		{
			SSL_CTX* context = SSL_CTX_new(TLS_server_method());
			if (context == nullptr) return false;
			if (SSL_CTX_use_certificate_chain_file(context, certificates.c_str()) != 1 || SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
				SSL_CTX_check_private_key(context) != 1)
			{
				SSL_CTX_free(context);
				return false;
			}
			tls = context;
			return true;
		}

		std::string Base() const
		{
			return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/";
		}

		int Port() const
		{
			return port;
		}

		std::vector<Request> Requests()
		{
			std::lock_guard<std::mutex> guard(lock);
			return requests;
		}

	private:
		int listener = -1;
		int port = 0;
		std::atomic<bool> stopping{false};
		std::atomic<SSL_CTX*> tls{nullptr};
		std::thread thread;
		std::mutex lock;
		std::vector<Request> requests;

		// One accepted connection, plain or inside TLS.
		struct Connection
		{
			int fd = -1;
			SSL* ssl = nullptr;

			ssize_t Receive(char* data, std::size_t size)
			{
				if (ssl == nullptr) return ::recv(fd, data, size, 0);
				const int n = SSL_read(ssl, data, static_cast<int>(size));
				return n > 0 ? n : -1;
			}

			ssize_t Send(const char* data, std::size_t size)
			{
				if (ssl == nullptr) return ::send(fd, data, size, MSG_NOSIGNAL);
				const int n = SSL_write(ssl, data, static_cast<int>(size));
				return n > 0 ? n : -1;
			}

			void Close()
			{
				if (ssl != nullptr)
				{
					SSL_shutdown(ssl);
					SSL_free(ssl);
				}
				::close(fd);
			}
		};

		void Serve()
		{
			// A client gone before its reply is written makes the write fail, not the test end.
			sigset_t pipe;
			sigemptyset(&pipe);
			sigaddset(&pipe, SIGPIPE);
			pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
			std::vector<Connection> held;
			while (!stopping)
			{
				pollfd ready = {listener, POLLIN, 0};
				if (::poll(&ready, 1, 20) <= 0) continue;
				Connection connection;
				connection.fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
				if (connection.fd < 0) continue;
				if (silent)
				{
					held.push_back(connection);
					continue;
				}
				if (SSL_CTX* context = tls.load())
				{
					// A client that never finishes the handshake must not hold the server for ever.
					const timeval limit = {5, 0};
					::setsockopt(connection.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
					connection.ssl = SSL_new(context);
					SSL_set_fd(connection.ssl, connection.fd);
					if (SSL_accept(connection.ssl) != 1)
					{
						connection.Close();
						continue;
					}
				}
				if (Handle(connection))
					held.push_back(connection);
				else
					connection.Close();
			}
			for (Connection& connection : held) connection.Close();
		}

		static std::string Lower(std::string text)
		{
			for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			return text;
		}

		// True when the reply stalled and the connection is to be held.
		bool Handle(Connection& connection)
		{
			std::string data;
			char block[4096];
			std::size_t headend = std::string::npos;
			while ((headend = data.find("\r\n\r\n")) == std::string::npos)
			{
				const ssize_t n = connection.Receive(block, sizeof(block));
				if (n <= 0) return false;
				data.append(block, static_cast<std::size_t>(n));
			}
			Request request;
			const std::string head = data.substr(0, headend);
			std::size_t lineend = head.find("\r\n");
			const std::string first = head.substr(0, lineend);
			const std::size_t space = first.find(' ');
			request.method = first.substr(0, space);
			request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
			while (lineend != std::string::npos && lineend < head.size())
			{
				const std::size_t next = head.find("\r\n", lineend + 2);
				const std::string line = head.substr(lineend + 2, next == std::string::npos ? std::string::npos : next - lineend - 2);
				const std::size_t colon = line.find(':');
				if (colon != std::string::npos)
				{
					std::string value = line.substr(colon + 1);
					while (!value.empty() && value.front() == ' ') value.erase(0, 1);
					request.headers[Lower(line.substr(0, colon))] = value;
				}
				lineend = next;
			}
			request.body = data.substr(headend + 4);
			const auto length = request.headers.find("content-length");
			const std::size_t wanted = length == request.headers.end() ? 0 : std::stoul(length->second);
			while (request.body.size() < wanted)
			{
				const ssize_t n = connection.Receive(block, sizeof(block));
				if (n <= 0) break;
				request.body.append(block, static_cast<std::size_t>(n));
			}
			{
				std::lock_guard<std::mutex> guard(lock);
				requests.push_back(request);
			}
			const Reply reply = handler(request);
			std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\nContent-Type: application/json\r\nContent-Length: " +
								   std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
			response += reply.stall || reply.cut ? reply.body.substr(0, reply.sent) : reply.body;
			std::size_t sent = 0;
			while (sent < response.size())
			{
				const ssize_t n = connection.Send(response.data() + sent, response.size() - sent);
				if (n <= 0) break;
				sent += static_cast<std::size_t>(n);
			}
			return reply.stall;
		}
	};
}
