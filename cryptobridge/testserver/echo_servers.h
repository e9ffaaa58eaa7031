#pragma once
// Test servers of the signer, checker and helper kinds that answer every
// call with the operation's name and the arguments it received
// ("signFile|a|b|c|true|"), so tests see exactly what a caller passed.
// Any string argument "fail" makes the call fail with the description
// "отказ сервера: <operation>". fileExists answers true for the path "yes".

#include "cryptobridge/common/server_object_base.h"

namespace vexa::crypto::testserver {

class EchoSigner;
class EchoChecker;
class EchoHelper;

// New objects with no reference yet (the caller takes the first).
Isigner* NewEchoSigner();
Ichecker* NewEchoChecker();
Ihelper* NewEchoHelper();

}  // namespace vexa::crypto::testserver
