// A stand-in for the WhatsApp Cloud API on 127.0.0.1: records every request and
// answers by the recipient, so a test scripts each member's fate by its number.
import { createServer } from 'node:http';

/**
 * Replies per recipient (`to`), default "ok":
 *   ok            200 {messages:[{id}]}
 *   refuse        400 {error:{message:"Recipient not allowed"}} for any message
 *   html500       500 with an HTML body
 *   textRefused   text refused (400 "Re-engagement required"), template accepted
 *   bothRefused   text refused, template refused (400 "Template not approved")
 * `hold` (optional) is awaited before each POST is answered.
 */
export async function startFakeCloud({ fates = {}, account = { verified_name: 'Iron House', display_phone_number: '+20 100 000 0000' } } = {}) {
  const requests = [];
  const state = { fates, account, hold: null };
  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  };
  const json = (res, status, body) => {
    res.writeHead(status, { ...cors, 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const server = createServer((req, res) => {
    let raw = '';
    req.on('data', (c) => (raw += c));
    req.on('end', async () => {
      if (req.method === 'OPTIONS') {
        res.writeHead(204, cors);
        res.end();
        return;
      }
      const entry = { method: req.method, url: req.url, headers: req.headers, raw, body: raw ? JSON.parse(raw) : null, at: Date.now() };
      requests.push(entry);
      if (req.method === 'GET') {
        if (req.headers.authorization !== 'Bearer good-token') return json(res, 401, { error: { message: 'Invalid OAuth access token' } });
        return json(res, 200, state.account);
      }
      if (state.hold) await state.hold;
      const fate = state.fates[entry.body?.to] ?? 'ok';
      const isText = entry.body?.type === 'text';
      if (fate === 'refuse') return json(res, 400, { error: { message: 'Recipient not allowed' } });
      if (fate === 'html500') {
        res.writeHead(500, { ...cors, 'Content-Type': 'text/html' });
        res.end('<html>oops</html>');
        return;
      }
      if ((fate === 'textRefused' || fate === 'bothRefused') && isText) return json(res, 400, { error: { message: 'Re-engagement required' } });
      if (fate === 'bothRefused') return json(res, 400, { error: { message: 'Template not approved' } });
      json(res, 200, { messaging_product: 'whatsapp', messages: [{ id: `wamid.${requests.length}` }] });
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    state,
    posts: () => requests.filter((r) => r.method === 'POST'),
    close: () => new Promise((r) => server.close(r)),
  };
}
