// The extension's background: a service worker in Chromium, an event page in Firefox (which
// loads collect.js itself, from the manifest). It offers the clip from the toolbar button, the
// keyboard shortcut and the page's context menu; collects the page in the tab; fetches every
// resource with the page's own session, so pictures behind a login are kept; sends it all to
// the native host "com.noteloom.scoop" in pieces; and shows the host's answer.
//
// globalThis.scoopClip(tabId, {selection}) does one clip and resolves to the host's answer:
// {ok, stored, cancelled, failed: [{url, reason}], error}.

/* global collectPage */
if (typeof collectPage === "undefined" && typeof importScripts === "function") {
  importScripts("collect.js");
}

const api = globalThis.browser ?? globalThis.chrome;

const kHost = "com.noteloom.scoop";
const kProtocolVersion = 1;
// Text pieces in UTF-16 units: even when every character needs escaping, a message stays far
// below the host's limit for one piece.
const kTextPiece = 64 * 1024;
// Bytes per resource piece: 393216 bytes are exactly 512 KiB of base64 (a multiple of 4).
const kBytePiece = 393216;
// Resources fetched ahead of the one being sent.
const kFetchAhead = 6;

function answerOf(error) {
  return { ok: false, stored: null, cancelled: false, failed: [], error: String(error) };
}

function base64Of(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

// Text cut into pieces that never split a surrogate pair.
function* textPieces(text) {
  let start = 0;
  do {
    let end = Math.min(start + kTextPiece, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    yield [text.slice(start, end), end >= text.length];
    start = end;
  } while (start < text.length);
}

async function fetchResource(url) {
  try {
    const response = await fetch(url, { credentials: "include" });
    if (!response.ok) {
      return { url, reason: `HTTP ${response.status} ${response.statusText}`.trim() };
    }
    return { url, bytes: new Uint8Array(await response.arrayBuffer()) };
  } catch (e) {
    return { url, reason: `not loaded: ${e.message || e}` };
  }
}

// Sends a collected page to the host and resolves to its answer.
function sendToHost(page) {
  return new Promise((resolve) => {
    let port;
    let settled = false;
    const settle = (answer) => {
      if (settled) return;
      settled = true;
      resolve(answer);
      try {
        port.disconnect();
      } catch (e) {
        // already gone
      }
    };
    try {
      port = api.runtime.connectNative(kHost);
    } catch (e) {
      settle(answerOf(`Cannot start the Noteloom collector: ${e.message || e}`));
      return;
    }
    port.onMessage.addListener((answer) => settle(answer));
    port.onDisconnect.addListener((p) => {
      const why = (p && p.error && p.error.message) || (api.runtime.lastError && api.runtime.lastError.message);
      settle(answerOf(why ? `The Noteloom collector is not reachable: ${why}`
                          : "The Noteloom collector ended without an answer"));
    });

    let seq = 0;
    const post = (message) => {
      if (!settled) port.postMessage({ ...message, seq: seq++ });
    };
    (async () => {
      post({ kind: "begin", version: kProtocolVersion, url: page.url, title: page.title, selection: page.selection });
      for (const [data, last] of textPieces(page.html)) post({ kind: "html", data, last });
      for (const [data, last] of textPieces(page.links.join("\n"))) post({ kind: "links", data, last });
      // Fetch a few ahead, send in order: memory stays bounded and the pipe busy.
      const pending = [];
      let next = 0;
      const refill = () => {
        while (pending.length < kFetchAhead && next < page.resources.length) {
          pending.push(fetchResource(page.resources[next++]));
        }
      };
      refill();
      while (pending.length > 0 && !settled) {
        const result = await pending.shift();
        refill();
        if (result.reason) {
          post({ kind: "failed", url: result.url, reason: result.reason });
          continue;
        }
        const bytes = result.bytes;
        let offset = 0;
        do {
          const end = Math.min(offset + kBytePiece, bytes.length);
          post({ kind: "resource", url: result.url, data: base64Of(bytes.subarray(offset, end)), last: end >= bytes.length });
          offset = end;
        } while (offset < bytes.length);
      }
      post({ kind: "end" });
    })().catch((e) => settle(answerOf(`The clip could not be sent: ${e.message || e}`)));
  });
}

async function showAnswer(tabId, answer) {
  let badge = "";
  let color = "#1f6b4a";
  let message;
  const lost = answer.failedCount || (answer.failed || []).length;
  if (!answer.ok) {
    badge = "!";
    color = "#b3261e";
    message = `The page was not clipped: ${answer.error}`;
  } else if (answer.stored) {
    badge = "OK";
    message = `Stored in ${answer.stored}.`;
  } else {
    message = "The clip was cancelled.";
  }
  if (answer.ok && lost) message += ` ${lost} resource(s) could not be kept.`;
  try {
    await api.action.setBadgeBackgroundColor({ tabId, color });
    await api.action.setBadgeText({ tabId, text: badge });
  } catch (e) {
    // the tab may be gone
  }
  try {
    await api.notifications.create({
      type: "basic",
      iconUrl: api.runtime.getURL("icons/icon-48.png"),
      title: "Noteloom",
      message,
    });
  } catch (e) {
    // notifications may be switched off
  }
}

async function scoopClip(tabId, options = {}) {
  const selection = Boolean(options.selection);
  let answer;
  try {
    await api.action.setBadgeText({ tabId, text: "…" }).catch(() => {});
    const [injection] = await api.scripting.executeScript({
      target: { tabId },
      func: collectPage,
      args: [selection],
    });
    if (!injection || !injection.result) throw new Error("the page could not be read");
    answer = await sendToHost(injection.result);
  } catch (e) {
    answer = answerOf(e.message || e);
  }
  await showAnswer(tabId, answer);
  return answer;
}
globalThis.scoopClip = scoopClip;

api.action.onClicked.addListener((tab) => scoopClip(tab.id));

api.commands.onCommand.addListener(async (command, tab) => {
  if (command !== "clip-page") return;
  const target = tab || (await api.tabs.query({ active: true, currentWindow: true }))[0];
  if (target) scoopClip(target.id);
});

api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({ id: "scoop-page", title: "Clip page to Noteloom", contexts: ["page", "image", "link"] });
  api.contextMenus.create({ id: "scoop-selection", title: "Clip selection only to Noteloom", contexts: ["selection"] });
});

api.contextMenus.onClicked.addListener((info, tab) => {
  if (!tab) return;
  scoopClip(tab.id, { selection: info.menuItemId === "scoop-selection" });
});
