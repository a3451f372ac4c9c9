// Session commands of programs: host or join a session, create players, send and fetch texts,
// ask the host about its players, and learn who left. They work on g_netSession and report
// failures only through their results.
#pragma once
#include "core/rt_string.h"

// port 0 or less: 27910. 1 hosting, 0 failed.
int NetHostSession(int port);
// An empty host name joins this machine. 1 joined (the host confirmed), 0 failed.
int NetJoinSession(const RtString& host, int port);
// Stops the session; the result of giving up its socket-layer reference (0 when it held none).
int NetCloseSession();
int NetIsRunning();
void NetAllowJoins(int flag);
// The new local player's id from the host, or 0 after about 5 s without an answer.
int NetCreatePlayer(const RtString& name);
// Questions to the host; 0, 0 and "NO_DATA" when they fail (after about 5 s).
int NetPlayerCount();
int NetPlayerIdAt(int index);
RtString NetPlayerName(int id);
// Id of a player who left the hosted session, newest first; 0 when none. The host keeps the
// newest 4096.
int NetNextLeaveEvent();
// Tells the host that a player leaves. 1 sent, 0 not (an id outside 1 to 65279 sends nothing).
int NetSendLeave(int id);
// to 0: every player. A text of more than 1024 bytes is refused. 1 sent, 0 not.
int NetSendText(int from, int to, const RtString& text);
// The oldest text waiting for a local player, or "".
RtString NetFetchText(int id);
// The sender of the text NetFetchText returned last.
int NetLastSender();
