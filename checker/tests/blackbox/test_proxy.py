"""The checker through squid: the proxy from config.json or the environment, the no-proxy lists,
proxy authentication, and a proxy that is down. Every run is traced; its EVENT_PROXY event says
which proxy was chosen and why, and no output of any run holds a proxy password.

The metadata service reached through the proxy is named dm.quorvane.test, a name that only squid
resolves, so a run that gets its document there went through squid. Runs that must not use the
proxy fetch from a second service on 127.0.0.1 and leave squid's access log untouched."""

import json
import re
import tempfile
import unittest
import urllib.parse
from pathlib import Path

from checker_runner import (DEMO_VERSION_NUMBER, CheckerTestCase, checker_config, shared_test_pki,
                            to_checker_path)
from fixtures.minisign_keys import SigningKey
from fixtures.nginx_server import NginxServer
from fixtures.ports import free_port
from fixtures.sample_documents import dm_response
from fixtures.squid_proxy import SquidProxy
from fixtures.tls import PROXIED_HOST_NAME

DM = dm_response(padding_elements=20)
USER = "checker-user"
PASSWORD = "Pr0xy-pass-7c41e9"
WRONG_PASSWORD = "Wr0ng-pass-5d02b8"
# Every character that an address must escape, and the forms an address may carry it in.
SPECIAL_USER = "special-user"
SPECIAL_PASSWORD = "Sp/ec#ia?l@pw%1"
SPECIAL_ENCODED = urllib.parse.quote(SPECIAL_PASSWORD, safe="")
SECRETS = (PASSWORD, WRONG_PASSWORD, SPECIAL_PASSWORD, SPECIAL_ENCODED,
           re.sub("%[0-9A-F]{2}", lambda escape: escape.group().lower(), SPECIAL_ENCODED))
# libcurl's cause, anywhere in the message (which may run over more than one line).
PROXY_REFUSED = r"(?s:.*\b407\b.*)"
PROXY_UNREACHABLE = r"(?s:.*(Failed to connect|Couldn't connect).*)"
ANY_FAILURE = r"(?s:.*)"


def with_credentials(proxy_url: str, user: str, password: str) -> str:
    scheme, rest = proxy_url.split("://", 1)
    return f"{scheme}://{user}:{password}@{rest}"


def proxy_event(proxy: str, source: str) -> str:
    return f"EVENT_PROXY {proxy}, source: [{source}]"


class ProxyTest(CheckerTestCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = shared_test_pki()
        document_root = tempfile.TemporaryDirectory(prefix="checker-proxy-www-")
        cls.addClassCleanup(document_root.cleanup)
        cls.document_root = Path(document_root.name)
        (cls.document_root / "dm.json").write_bytes(DM)
        cls.proxied_server = NginxServer(document_root.name, cls.pki.proxied_host).start()
        cls.addClassCleanup(cls.proxied_server.stop)
        cls.direct_server = NginxServer(document_root.name, cls.pki.loopback).start()
        cls.addClassCleanup(cls.direct_server.stop)
        cls.proxy = SquidProxy(users={USER: PASSWORD, SPECIAL_USER: SPECIAL_PASSWORD}, hosts={PROXIED_HOST_NAME: "127.0.0.1"}).start()
        cls.addClassCleanup(cls.proxy.stop)
        cls.proxied_url = cls.proxied_server.url("dm.json", PROXIED_HOST_NAME)
        cls.direct_url = cls.direct_server.url("dm.json")
        cls.proxy_with_credentials = with_credentials(cls.proxy.url, USER, PASSWORD)

    def setUp(self):
        super().setUp()
        self.base_environment = dict(self.workspace.environment)
        self.dead_proxy = f"http://127.0.0.1:{free_port()}"  # nothing listens there

    def run_checker(self, url, environment=None, **settings):
        """One traced run from a clean per-user folder with the proxy variables in environment.
        Returns the result, the EVENT_PROXY events and the access-log position before the run."""
        for stale in (self.workspace.version_file, self.workspace.trace_file):
            stale.unlink(missing_ok=True)
        self.workspace.environment = dict(self.base_environment, **(environment or {}))
        config = self.workspace.write_config(checker_config(
            url, to_checker_path(self.pki.ca_certificate), system_trace_enable=True, curl_timeout_millis=20000,
            **settings))
        log_position = len(self.proxy.access_log())
        result = self.workspace.run(config=config)
        trace = self.workspace.trace_file.read_text() if self.workspace.trace_file.exists() else ""
        for name, text in (("stdout", result.stdout), ("stderr", result.stderr), ("trace.json", trace)):
            for secret in SECRETS:
                self.assertNotIn(secret, text, f"a proxy password in {name}")
        self.assertTrue(trace, "trace.json written; stderr: " + result.stderr)
        events = [event for event in json.loads(trace).values() if event.startswith("EVENT_PROXY")]
        return result, events, log_position


    def assert_proxy_unused(self, position):
        self.assertEqual(self.proxy.log_since(position, timeout=1.0), "")

    def assert_tunnel_through_proxy(self, position, user=USER):
        connect = f"CONNECT {PROXIED_HOST_NAME}:{self.proxied_server.port} {user} "
        log = self.proxy.log_since(position, connect)
        self.assertRegex(log, r"TCP_TUNNEL/200 \d+ " + connect)

    def test_configured_proxy_with_credentials_wins_over_the_environment(self):
        cases = {
            "alone": {},
            "https_proxy at a dead port": {"https_proxy": self.dead_proxy},
            "all variables at a dead port": {name: self.dead_proxy for name in
                                             ("https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY")},
            "no_proxy matching is for the environment only": {"https_proxy": self.dead_proxy,
                                                              "no_proxy": PROXIED_HOST_NAME},
        }
        for name, environment in cases.items():
            with self.subTest(name):
                result, events, position = self.run_checker(
                    self.proxied_url, environment, curl_proxy=self.proxy.url, curl_proxy_username=USER,
                    curl_proxy_password=PASSWORD)
                self.assert_stored_update(result, 0, DEMO_VERSION_NUMBER)
                self.assertEqual(events, [proxy_event(self.proxy.url, "config")])
                self.assert_tunnel_through_proxy(position)

    def test_environment_proxy_with_credentials_in_its_url(self):
        proxy = self.proxy_with_credentials
        cases = {
            "https_proxy": {"https_proxy": proxy},
            "HTTPS_PROXY": {"HTTPS_PROXY": proxy},
            "all_proxy": {"all_proxy": proxy},
            "ALL_PROXY": {"ALL_PROXY": proxy},
            "empty https_proxy passes over to HTTPS_PROXY": {"https_proxy": "", "HTTPS_PROXY": proxy},
            "https_proxy before the others": {"https_proxy": proxy, "HTTPS_PROXY": self.dead_proxy,
                                              "all_proxy": self.dead_proxy, "ALL_PROXY": self.dead_proxy},
            "HTTPS_PROXY before all_proxy": {"HTTPS_PROXY": proxy, "all_proxy": self.dead_proxy},
            "all_proxy before ALL_PROXY": {"all_proxy": proxy, "ALL_PROXY": self.dead_proxy},
            "no_proxy naming other hosts": {"https_proxy": proxy, "no_proxy": "vane.test, quorvane.test.invalid",
                                            "NO_PROXY": "localhost,127.0.0.1"},
        }
        for name, environment in cases.items():
            with self.subTest(name):
                result, events, position = self.run_checker(self.proxied_url, environment)
                self.assert_stored_update(result, 0, DEMO_VERSION_NUMBER)
                self.assertEqual(events, [proxy_event(self.proxy.url, "environment")])
                self.assert_tunnel_through_proxy(position)

    def test_the_signature_is_fetched_the_way_the_document_went(self):
        # The host resolves only inside squid: a stored document proves that both fetches used it.
        key = SigningKey()
        self.addCleanup(key.cleanup)
        signature = self.document_root / "dm.json.minisig"
        signature.write_bytes(key.sign(DM))
        self.addCleanup(signature.unlink)
        result, events, position = self.run_checker(
            self.proxied_url, {"https_proxy": self.proxy_with_credentials}, metadata_public_keys=[key.public_key])
        self.assert_stored_update(result, 0, DEMO_VERSION_NUMBER)
        self.assertEqual(events, [proxy_event(self.proxy.url, "environment")] * 2)
        self.assert_tunnel_through_proxy(position)

    def test_direct_connections(self):
        proxy = self.proxy_with_credentials
        configured = {"curl_proxy": self.proxy.url, "curl_proxy_username": USER, "curl_proxy_password": PASSWORD}
        # (name, settings, environment, source of the direct choice)
        cases = [
            ("no proxy anywhere", {}, {}, "none"),
            ("http_proxy is not for https", {}, {"http_proxy": proxy, "HTTP_PROXY": proxy}, "none"),
            ("curl_noproxy * over https_proxy", {"curl_noproxy": "*"}, {"https_proxy": proxy}, "config"),
            ("curl_noproxy * over curl_proxy", {"curl_noproxy": "*", **configured}, {"https_proxy": proxy},
             "config"),
            ("curl_noproxy naming the host", {"curl_noproxy": "example.invalid, 127.0.0.1", **configured}, {},
             "config"),
            ("no_proxy naming the host", {}, {"https_proxy": proxy, "no_proxy": "127.0.0.1"}, "environment"),
            ("NO_PROXY in a list", {}, {"https_proxy": proxy, "NO_PROXY": "example.invalid,127.0.0.1"},
             "environment"),
            ("no_proxy *", {}, {"all_proxy": proxy, "no_proxy": "*"}, "environment"),
        ]
        for name, settings, environment, source in cases:
            with self.subTest(name):
                served_before = self.direct_server.access_log().count("/dm.json 200 ")
                result, events, position = self.run_checker(self.direct_url, environment, **settings)
                self.assert_stored_update(result, 0, DEMO_VERSION_NUMBER)
                self.assertEqual(events, [proxy_event("direct", source)])
                self.assertEqual(self.direct_server.access_log().count("/dm.json 200 "), served_before + 1)
                self.assert_proxy_unused(position)

    def test_no_proxy_domain_suffix_leaves_the_proxy_out(self):
        # Only squid knows the name: going around it the checker cannot reach the service.
        proxy = self.proxy_with_credentials
        configured = {"curl_proxy": self.proxy.url, "curl_proxy_username": USER, "curl_proxy_password": PASSWORD}
        cases = [
            ("curl_noproxy domain", {"curl_noproxy": "quorvane.test", **configured}, {}, "config"),
            ("curl_noproxy .domain", {"curl_noproxy": "other.invalid,.quorvane.test", **configured}, {}, "config"),
            ("no_proxy domain", {}, {"https_proxy": proxy, "no_proxy": "quorvane.test"}, "environment"),
        ]
        for name, settings, environment, source in cases:
            with self.subTest(name):
                result, events, position = self.run_checker(self.proxied_url, environment, **settings)
                self.assert_failure_line(result, ANY_FAILURE, 0)
                self.assertEqual(events, [proxy_event("direct", source)])
                self.assert_proxy_unused(position)

    def test_no_password_in_any_output_whatever_its_characters(self):
        encoded = with_credentials(self.proxy.url, SPECIAL_USER, SPECIAL_ENCODED)
        configured = {"curl_proxy": self.proxy.url, "curl_proxy_username": SPECIAL_USER,
                      "curl_proxy_password": SPECIAL_PASSWORD, "curl_ssl_keypasswd": SPECIAL_PASSWORD}
        # (name, settings, environment, source) of runs through squid
        through_proxy = [
            ("configured passwords", configured, {}, "config"),
            ("encoded in curl_proxy", {"curl_proxy": encoded}, {}, "config"),
            ("encoded in https_proxy", {}, {"https_proxy": encoded}, "environment"),
        ]
        for name, settings, environment, source in through_proxy:
            with self.subTest(name):
                result, events, position = self.run_checker(self.proxied_url, environment, **settings)
                self.assert_stored_update(result, 0, DEMO_VERSION_NUMBER)
                self.assertEqual(events, [proxy_event(self.proxy.url, source)])
                self.assert_tunnel_through_proxy(position, SPECIAL_USER)
        # Proxies that libcurl refuses, quoting them in its error text.
        refused = r"(?s:.*Unsupported proxy (scheme|syntax).*)"
        for name, settings, environment in [
            ("bad scheme in curl_proxy", {"curl_proxy": f"htp://me:{SPECIAL_PASSWORD}@127.0.0.1:9"}, {}),
            ("bad scheme in https_proxy, encoded", {}, {"https_proxy": f"htp://me:{SPECIAL_ENCODED}@127.0.0.1:9"}),
            ("bad syntax in curl_proxy", {"curl_proxy": f"http://me:{SPECIAL_PASSWORD}@127.0.0.1:9"}, {}),
            ("bad syntax in all_proxy", {}, {"all_proxy": f"http://me:{SPECIAL_PASSWORD}@127.0.0.1:9"}),
        ]:
            with self.subTest(name):
                result, _, _ = self.run_checker(self.direct_url, environment, **settings)
                self.assert_failure_line(result, refused, 0)
        with self.subTest("in remote_version_url"):
            url = self.direct_url.replace("https://", f"https://me:{SPECIAL_PASSWORD}@")
            result, _, _ = self.run_checker(url)
            self.assert_failure_line(result, ANY_FAILURE, 0)

    def test_refused_credentials_fail_with_status_407(self):
        cases = [
            ("configured without credentials", {"curl_proxy": self.proxy.url}, {}, "config"),
            ("configured with a wrong password", {"curl_proxy": self.proxy.url, "curl_proxy_username": USER,
                                                  "curl_proxy_password": WRONG_PASSWORD}, {}, "config"),
            ("environment without credentials", {}, {"https_proxy": self.proxy.url}, "environment"),
            ("environment with a wrong password", {},
             {"https_proxy": with_credentials(self.proxy.url, USER, WRONG_PASSWORD)}, "environment"),
        ]
        for name, settings, environment, source in cases:
            with self.subTest(name):
                result, events, position = self.run_checker(self.proxied_url, environment, **settings)
                self.assert_failure_line(result, PROXY_REFUSED, 0)
                self.assertFalse(self.workspace.version_file.exists())
                self.assertEqual(events, [proxy_event(self.proxy.url, source)])
                self.assertIn("TCP_DENIED/407", self.proxy.log_since(position, "TCP_DENIED/407"))

    def test_proxy_that_is_down_fails_with_the_connect_cause(self):
        cases = [
            ("configured", {"curl_proxy": self.dead_proxy, "curl_proxy_username": USER,
                            "curl_proxy_password": PASSWORD}, {}, "config"),
            ("environment", {}, {"https_proxy": with_credentials(self.dead_proxy, USER, PASSWORD)}, "environment"),
        ]
        for name, settings, environment, source in cases:
            with self.subTest(name):
                result, events, _ = self.run_checker(self.proxied_url, environment, **settings)
                self.assert_failure_line(result, PROXY_UNREACHABLE, 0)
                self.assertEqual(events, [proxy_event(self.dead_proxy, source)])


if __name__ == "__main__":
    unittest.main()
