// The test stand-in of the hosted service's authentication (/auth/v1/), answering what the interface's
// cloud client asks the way the hosted service does: sign-up with a code mailed to the test mailbox,
// code verification (sign-up and recovery), resending the code, password sign-in, token refresh, the
// user record and its password change, the password-reset mail and sign-out.
//
// Accounts live in `auth.users` of the test server's database (so the `profiles` trigger files the
// user name); passwords, codes and refresh tokens live here, per server. Access tokens are HS256 JWTs
// signed with the secret PostgREST checks, so the same token works for the REST calls of the sync.
//
// Tests import this module too (the server loads the same file, so they share its state):
//   mailbox                      every mail sent, oldest first: {to, kind: "signup" | "recovery", code, at}
//   lastCode(email, kind?)       the newest code sent to that address
//   injectAuthFault(fault)       spoil the next matching request: {match (substring of the path after
//                                /auth/v1, e.g. "/signup"), status, body (an object or text), times?}
//   clearAuthFaults()
import { createHmac, randomBytes, randomInt, randomUUID, scryptSync, timingSafeEqual } from 'node:crypto';

export const mailbox = [];
let faults = [];

export function lastCode(email, kind) {
  const to = String(email).trim().toLowerCase();
  for (let i = mailbox.length - 1; i >= 0; i -= 1) {
    if (mailbox[i].to === to && (!kind || mailbox[i].kind === kind)) return mailbox[i].code;
  }
  return null;
}

export function injectAuthFault(fault) {
  faults.push({ times: 1, ...fault });
}
export function clearAuthFaults() {
  faults = [];
}

const ACCESS_TTL = 3600;
const states = new WeakMap();
function stateOf(ctx) {
  let s = states.get(ctx);
  if (!s) {
    // users: id -> {passwordHash, salt, confirmedAt, lastSignIn}; codes: email -> {kind, code}
    s = { users: new Map(), codes: new Map(), refresh: new Map() };
    states.set(ctx, s);
  }
  return s;
}

const literal = (text) => `'${String(text).replace(/'/g, "''")}'`;

function send(res, status, body) {
  const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(text),
    'X-Supabase-Api-Version': '2024-01-01',
  });
  res.end(text);
}
// The service's error answer: `code` is the error code (read by clients of API version 2024-01-01).
const fail = (res, status, code, msg) => send(res, status, { code, error_code: code, msg });

function readJson(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      try {
        resolve(text ? JSON.parse(text) : {});
      } catch {
        resolve(null);
      }
    });
    req.on('error', reject);
  });
}

const b64url = (data) => Buffer.from(data).toString('base64').replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_');

function signJwt(secret, claims) {
  const head = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify(claims));
  return `${head}.${body}.${b64url(createHmac('sha256', secret).update(`${head}.${body}`).digest())}`;
}

function verifyJwt(secret, token) {
  const parts = String(token || '').split('.');
  if (parts.length !== 3) return null;
  const expected = Buffer.from(b64url(createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest()));
  const given = Buffer.from(parts[2]);
  if (expected.length !== given.length || !timingSafeEqual(expected, given)) return null;
  try {
    const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    return claims.exp > Date.now() / 1000 ? claims : null;
  } catch {
    return null;
  }
}

const hashPassword = (password, salt) => scryptSync(String(password), salt, 32).toString('hex');

async function findUser(ctx, { id, email }) {
  const where = id ? `id = ${literal(id)}::uuid` : `lower(email) = lower(${literal(email)})`;
  const out = await ctx.sql(
    `SELECT json_build_object('id', id, 'email', email, 'meta', raw_user_meta_data, 'created_at', created_at) FROM auth.users WHERE ${where};`,
  );
  const line = out.trim().split('\n')[0];
  return line ? JSON.parse(line) : null;
}

function userRecord(row, local) {
  const confirmed = local?.confirmedAt ?? null;
  return {
    id: row.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: row.email,
    email_confirmed_at: confirmed,
    phone: '',
    confirmed_at: confirmed,
    last_sign_in_at: local?.lastSignIn ?? null,
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: row.meta ?? {},
    identities: [],
    created_at: row.created_at,
    updated_at: row.created_at,
    is_anonymous: false,
  };
}

function mail(state, email, kind) {
  const to = email.toLowerCase();
  const code = String(randomInt(0, 1000000)).padStart(6, '0');
  // Only the newest code of an address is valid.
  state.codes.set(to, { kind, code, expires: Date.now() + 3600 * 1000 });
  mailbox.push({ to, kind, code, at: new Date().toISOString() });
}

function issueSession(ctx, state, row) {
  const local = state.users.get(row.id);
  local.lastSignIn = new Date().toISOString();
  const now = Math.floor(Date.now() / 1000);
  const sessionId = randomUUID();
  const accessToken = signJwt(ctx.jwtSecret, {
    sub: row.id, role: 'authenticated', aud: 'authenticated', email: row.email, session_id: sessionId,
    iat: now, exp: now + ACCESS_TTL, aal: 'aal1', amr: [{ method: 'password', timestamp: now }],
  });
  const refreshToken = randomBytes(16).toString('hex');
  state.refresh.set(refreshToken, { userId: row.id, sessionId });
  return {
    access_token: accessToken, token_type: 'bearer', expires_in: ACCESS_TTL, expires_at: now + ACCESS_TTL,
    refresh_token: refreshToken, user: userRecord(row, local),
  };
}

function bearerClaims(ctx, req) {
  const m = /^Bearer (.+)$/i.exec(req.headers.authorization || '');
  return m ? verifyJwt(ctx.jwtSecret, m[1]) : null;
}

const validEmail = (email) => typeof email === 'string' && /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.trim());

export async function handleAuth(req, res, ctx) {
  const state = stateOf(ctx);
  const url = new URL(req.url, 'http://auth');
  const at = url.pathname.indexOf('/auth/v1');
  const path = url.pathname.slice(at + '/auth/v1'.length) || '/';
  const fault = faults.find((f) => path.includes(f.match) && f.times > 0);
  if (fault) {
    fault.times -= 1;
    faults = faults.filter((f) => f.times > 0);
    return send(res, fault.status, fault.body ?? '{}');
  }
  const body = req.method === 'GET' ? {} : await readJson(req);
  if (body === null) return fail(res, 400, 'bad_json', 'Could not parse request body as JSON');
  const route = `${req.method} ${path}`;

  if (route === 'POST /signup') {
    const email = String(body.email ?? '').trim();
    if (!validEmail(email)) return fail(res, 400, 'validation_failed', 'Unable to validate email address: invalid format');
    if (String(body.password ?? '').length < 6) {
      return send(res, 422, { code: 'weak_password', error_code: 'weak_password', msg: 'Password should be at least 6 characters.',
        weak_password: { reasons: ['length'] } });
    }
    const existing = await findUser(ctx, { email });
    if (existing) {
      if (state.users.get(existing.id)?.confirmedAt) return fail(res, 422, 'user_already_exists', 'User already registered');
      await ctx.sql(`DELETE FROM auth.users WHERE id = ${literal(existing.id)}::uuid;`);
    }
    const id = randomUUID();
    const meta = JSON.stringify(body.data && typeof body.data === 'object' ? body.data : {});
    try {
      await ctx.sql(`INSERT INTO auth.users (id, email, raw_user_meta_data) VALUES (${literal(id)}::uuid, ${literal(email)}, ${literal(meta)}::jsonb);`);
    } catch {
      // The hosted service's words when a trigger (a taken user name) refuses the new row.
      return fail(res, 500, 'unexpected_failure', 'Database error saving new user');
    }
    const salt = randomBytes(8).toString('hex');
    state.users.set(id, { salt, passwordHash: hashPassword(body.password, salt), confirmedAt: null, lastSignIn: null });
    mail(state, email, 'signup');
    return send(res, 200, userRecord(await findUser(ctx, { id }), state.users.get(id)));
  }

  if (route === 'POST /verify') {
    const email = String(body.email ?? '').trim();
    const type = body.type === 'email' ? 'signup' : body.type;
    const sent = state.codes.get(email.toLowerCase());
    if (!sent || sent.kind !== type || sent.code !== String(body.token ?? '').trim() || sent.expires < Date.now()) {
      return fail(res, 403, 'otp_expired', 'Token has expired or is invalid');
    }
    state.codes.delete(email.toLowerCase());
    const row = await findUser(ctx, { email });
    if (!row || !state.users.has(row.id)) return fail(res, 403, 'otp_expired', 'Token has expired or is invalid');
    const local = state.users.get(row.id);
    local.confirmedAt ??= new Date().toISOString();
    return send(res, 200, issueSession(ctx, state, row));
  }

  if (route === 'POST /resend') {
    const email = String(body.email ?? '').trim();
    const row = await findUser(ctx, { email });
    if (row && body.type === 'signup' && !state.users.get(row.id)?.confirmedAt) mail(state, email, 'signup');
    return send(res, 200, {});
  }

  if (route === 'POST /recover') {
    const email = String(body.email ?? '').trim();
    if (!validEmail(email)) return fail(res, 400, 'validation_failed', 'Unable to validate email address: invalid format');
    const row = await findUser(ctx, { email });
    // The answer is the same whether or not the address has an account.
    if (row && state.users.has(row.id)) mail(state, email, 'recovery');
    return send(res, 200, {});
  }

  if (route === 'POST /token') {
    const grant = url.searchParams.get('grant_type');
    if (grant === 'password') {
      const row = await findUser(ctx, { email: String(body.email ?? '').trim() });
      const local = row && state.users.get(row.id);
      if (!local || hashPassword(body.password ?? '', local.salt) !== local.passwordHash) {
        return fail(res, 400, 'invalid_credentials', 'Invalid login credentials');
      }
      if (!local.confirmedAt) return fail(res, 400, 'email_not_confirmed', 'Email not confirmed');
      return send(res, 200, issueSession(ctx, state, row));
    }
    if (grant === 'refresh_token') {
      const held = state.refresh.get(String(body.refresh_token ?? ''));
      if (!held) return fail(res, 400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      state.refresh.delete(String(body.refresh_token));
      const row = await findUser(ctx, { id: held.userId });
      if (!row) return fail(res, 403, 'user_not_found', 'User from sub claim in JWT does not exist');
      return send(res, 200, issueSession(ctx, state, row));
    }
    return fail(res, 400, 'unsupported_grant_type', 'unsupported_grant_type');
  }

  if (path === '/user' && (req.method === 'GET' || req.method === 'PUT')) {
    const claims = bearerClaims(ctx, req);
    if (!claims) return fail(res, 403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature');
    const row = await findUser(ctx, { id: claims.sub });
    const local = row && state.users.get(row.id);
    if (!local) return fail(res, 403, 'user_not_found', 'User from sub claim in JWT does not exist');
    if (req.method === 'PUT' && body.password !== undefined) {
      if (String(body.password).length < 6) {
        return send(res, 422, { code: 'weak_password', error_code: 'weak_password', msg: 'Password should be at least 6 characters.',
          weak_password: { reasons: ['length'] } });
      }
      if (hashPassword(body.password, local.salt) === local.passwordHash) {
        return fail(res, 422, 'same_password', 'New password should be different from the old password.');
      }
      local.passwordHash = hashPassword(body.password, local.salt);
    }
    return send(res, 200, userRecord(row, local));
  }

  if (route === 'POST /logout') {
    const claims = bearerClaims(ctx, req);
    if (!claims) return fail(res, 403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature');
    const scope = url.searchParams.get('scope') || 'global';
    for (const [token, held] of state.refresh) {
      if (held.userId === claims.sub && (scope === 'global' || held.sessionId === claims.session_id)) state.refresh.delete(token);
    }
    res.writeHead(204, { 'X-Supabase-Api-Version': '2024-01-01' });
    return res.end();
  }

  return fail(res, 404, 'not_found', `no route for ${route}`);
}
