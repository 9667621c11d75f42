// The fixed messages of the gateway client, as the user and the callers see them (Windows-1252).
#pragma once

namespace gateway::msg {

inline constexpr const char* UnableToConnect = "Unable to connect to Brovaktare \"%s\": %s";
inline constexpr const char* ConnectionLost = "Connection to Brovaktare lost";
inline constexpr const char* GatewayFull =
    "Maximalt antal anslutningar till Brovaktare har uppn\xE5tts. F\xF6rs\xF6k igen senare";
inline constexpr const char* NotConnected = "Not connected to Brovaktare.";
inline constexpr const char* DatabaseNotFound = "Database %s not found on server %s";
inline constexpr const char* ReadPastEof = "Read past end-of-file not allowed";

}  // namespace gateway::msg
