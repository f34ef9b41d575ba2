#pragma once

#include <filesystem>
#include <string>

#include "LauncherTestSupport.h"

namespace LauncherTest
{
	// A certificate authority made for one test by the openssl tool, and a server certificate for
	// 127.0.0.1 it signed. Nothing here is trusted by the system: a client trusts it only when
	// told to read authority.
	struct TestCertificates
	{
		fs::path authority;
		fs::path certificate;
		fs::path key;

		// Everything goes below folder, named after name; false when openssl is missing or fails.
		bool Make(const fs::path& folder, const std::string& name)
		{
			fs::create_directories(folder);
			const fs::path authoritykey = folder / (name + "-ca.key");
			const fs::path request = folder / (name + ".csr");
			const fs::path extensions = folder / (name + ".ext");
			authority = folder / (name + "-ca.pem");
			certificate = folder / (name + ".pem");
			key = folder / (name + ".key");
			WriteText(extensions, "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n");
			const std::string curve = "ec_paramgen_curve:prime256v1";
			return RunIn(folder, {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-days", "2", "-subj", "/CN=" + name + " test authority",
								  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign", "-keyout", authoritykey.string(), "-out",
								  authority.string()}) == 0 &&
				   RunIn(folder, {"openssl", "req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key.string(), "-out", request.string()}) == 0 &&
				   RunIn(folder, {"openssl", "x509", "-req", "-in", request.string(), "-CA", authority.string(), "-CAkey", authoritykey.string(), "-CAcreateserial", "-days",
								  "2", "-extfile", extensions.string(), "-out", certificate.string()}) == 0;
		}
	};
}
