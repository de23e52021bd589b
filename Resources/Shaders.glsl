// Plumeta's stage shaders: GLSL 3.30 core, compiled at run time.
//
// Each "//! vertex NAME" or "//! fragment NAME" block is one function with its own main; "//! common"
// blocks are given to every function after them. Immediate bytes arrive in std140 blocks VB<i>
// (vertex stage, index i) and FB<i> (fragment stage) as vec4 rows; fragment textures are ftex<i>.
// Positions are stage points, origin top-left, y down; ptToClip turns them into clip space with the
// top of the picture at +1, times plumetaFlipY, which the encoder sets for the target: −1 for a
// texture, whose first row is the top of the picture like every uploaded image, +1 for a window.
// Every fragment function that blends delivers premultiplied colour.
//
// Light comes from the upper left of the screen, so shadows fall to the lower right (the shadow
// offsets the renderer computes point that way too).

//! common
const float PI = 3.14159265;
uniform float plumetaFlipY;

vec4 ptToClip(vec2 p, vec2 sizePts)
{
    return vec4(p.x / sizePts.x * 2.0 - 1.0, (1.0 - p.y / sizePts.y * 2.0) * plumetaFlipY, 0.0, 1.0);
}

// The six corners of a quad, two triangles, from the vertex index alone.
vec2 quadCorner(int vid)
{
    const vec2 c[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
    return c[vid % 6];
}

mat2 rot(float a)
{
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c); // column-major: rot(a) * v turns v by a (clockwise on screen)
}

float hash12(vec2 p)
{
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

float noise(vec2 p)
{
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash12(i), hash12(i + vec2(1, 0)), u.x), mix(hash12(i + vec2(0, 1)), hash12(i + vec2(1, 1)), u.x), u.y);
}

// Coverage of a signed distance (negative inside) with a one-pixel soft edge.
float cover(float d, float px) { return clamp(0.5 - d / max(px, 1e-4), 0.0, 1.0); }

float sdRoundBox(vec2 p, vec2 halfSize, float r)
{
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Paints `col` (straight colour) with coverage `a` over the premultiplied `dst`.
vec4 over(vec4 dst, vec3 col, float a) { return vec4(col * a, a) + dst * (1.0 - a); }

//! vertex bgVS
out vec2 vUV;
void main()
{
    vec2 c = quadCorner(gl_VertexID);
    vUV = vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5); // v = 0 at the top
    gl_Position = vec4(c.x, c.y * plumetaFlipY, 0.0, 1.0);
}

//! fragment bgFS
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D ftex0; // the wallpaper
uniform sampler2D ftex1; // the track: red = freshness, green = direction code
void main()
{
    vec3 wall = texture(ftex0, vUV).rgb;
    // One filtered tap: the track's own linear filtering softens the stamps' edges by a pixel,
    // and the lanes' contrast is low enough that nothing more is needed.
    vec4 tr = texture(ftex1, vUV);
    float fresh = tr.r;
    // The pile lies one way or the other depending on the direction of the lane: a sheen that is
    // lighter for lanes driven right or down, darker for left or up, as on a freshly vacuumed carpet.
    float dir = (tr.g - 0.5) * 2.0;
    float lane = fresh * (0.035 + 0.075 * dir);
    float clean = fresh * 0.035;
    vec3 col = wall * (1.0 + lane + clean) + vec3(0.015) * fresh;
    fragColor = vec4(clamp(col, 0.0, 1.0), 1.0);
}

//! vertex spriteVS
layout(location = 0) in vec2 aGrid;
layout(location = 1) in vec4 iCenterHalf;     // center.xy, half.xy
layout(location = 2) in vec4 iIntakeAngle;    // intake.xy, angle, scale
layout(location = 3) in vec4 iAlphaSlice;     // alpha, slice (bits), pull, agit
layout(location = 4) in vec4 iTint;
layout(location = 5) in vec4 iShadow;         // offset.xy, alpha, pad
layout(std140) uniform VB2 { vec4 globals; };
out vec2 vUV;
flat out float vSlice;
out float vAlpha;
out vec4 vTint;
out float vPull;
void main()
{
    vec2 center = iCenterHalf.xy, halfSize = iCenterHalf.zw;
    float angle = iIntakeAngle.z, scale = iIntakeAngle.w;
    float pull = iAlphaSlice.z, agit = iAlphaSlice.w;
    uint slice = floatBitsToUint(iAlphaSlice.y);
    float t = globals.z;
    float seed = float(slice) * 1.618;

    // A sprite that neither bends nor wobbles is flat: its first cell is stretched over the whole
    // picture and every other cell collapses to nothing, which saves the rasterizer 390 triangles.
    vec2 grid = aGrid;
    if (pull <= 0.0 && agit <= 0.0) {
        vec2 cell = floor((aGrid + 0.5) * 14.0 + 0.5);
        grid = mix(vec2(0.5), vec2(-0.5), vec2(equal(cell, vec2(0.0))));
    }
    vec2 local = grid * 2.0 * halfSize * scale;
    // The wobble of an agitated sprite: a ripple through the grid, stronger at the far edge.
    local += agit * 2.2 * vec2(sin(t * 23.0 + aGrid.y * 7.0 + seed), cos(t * 19.0 + aGrid.x * 7.0 + seed));
    vec2 world = center + rot(angle) * local;

    // Bending into the intake: each cell is drawn towards the mouth by how near it already is, so
    // the picture stretches into a funnel and then collapses into the robot.
    vec2 toMouth = iIntakeAngle.xy - world;
    float d = length(toMouth);
    float reach = length(halfSize) * 2.0 + 90.0;
    float near = clamp(1.0 - d / reach, 0.0, 1.0);
    float bend = clamp(pull * (0.35 + 1.1 * near * near), 0.0, 1.0);
    world += toMouth * bend;
    world = mix(world, iIntakeAngle.xy, pull * pull * pull);

    vUV = grid + 0.5;
    vSlice = float(slice);
    vAlpha = iAlphaSlice.x;
    vTint = iTint;
    vPull = pull;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment spriteFS
in vec2 vUV;
flat in float vSlice;
in float vAlpha;
in vec4 vTint;
in float vPull;
out vec4 fragColor;
uniform sampler2DArray ftex0;
uniform int ftexBase0;
void main()
{
    vec4 c = texture(ftex0, vec3(vUV, vSlice - float(ftexBase0)));
    // The mapping sweep's highlight: a cool glow over the picture and a rim around its shape.
    float glow = vTint.a;
    c.rgb = mix(c.rgb, vTint.rgb * c.a, glow * 0.45) + vTint.rgb * c.a * glow * 0.25;
    float fade = vAlpha * (1.0 - smoothstep(0.82, 1.0, vPull));
    fragColor = c * fade;
}

//! vertex spriteShadowVS
layout(location = 0) in vec2 aGrid;
layout(location = 1) in vec4 iCenterHalf;
layout(location = 2) in vec4 iIntakeAngle;
layout(location = 3) in vec4 iAlphaSlice;
layout(location = 4) in vec4 iTint;
layout(location = 5) in vec4 iShadow;
layout(std140) uniform VB2 { vec4 globals; };
out vec2 vUV;
flat out float vSlice;
out float vShadow;
void main()
{
    vec2 center = iCenterHalf.xy, halfSize = iCenterHalf.zw;
    float angle = iIntakeAngle.z, scale = iIntakeAngle.w;
    uint slice = floatBitsToUint(iAlphaSlice.y);
    // The shadow's picture is a little larger and blurred, so it reads as cast from above.
    float grow = 1.0 + 0.25 * clamp(iShadow.z * 3.0, 0.0, 1.0);
    // The shadow does not bend: one stretched cell draws it, the others collapse (see spriteVS).
    vec2 cell = floor((aGrid + 0.5) * 14.0 + 0.5);
    vec2 grid = mix(vec2(0.5), vec2(-0.5), vec2(equal(cell, vec2(0.0))));
    vec2 local = grid * 2.0 * halfSize * scale * 1.12 * grow;
    vec2 world = center + iShadow.xy + rot(angle) * local;
    vUV = (grid * 1.12 * grow) + 0.5;
    vSlice = float(slice);
    vShadow = iShadow.z * iAlphaSlice.x;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment spriteShadowFS
in vec2 vUV;
flat in float vSlice;
in float vShadow;
out vec4 fragColor;
uniform sampler2DArray ftex0;
uniform int ftexBase0;
void main()
{
    float a = 0.0;
    if (all(greaterThanEqual(vUV, vec2(-0.02))) && all(lessThanEqual(vUV, vec2(1.02))))
        a = texture(ftex0, vec3(clamp(vUV, 0.0, 1.0), vSlice - float(ftexBase0)), 3.0).a;
    // Outside the picture the blurred alpha thins out smoothly.
    vec2 e = max(vec2(0.0), abs(vUV - 0.5) - 0.5);
    a *= 1.0 - smoothstep(0.0, 0.06, length(e));
    fragColor = vec4(0.0, 0.0, 0.0, a * vShadow);
}

//! vertex partVS
layout(location = 1) in vec4 iPosSize;  // pos.xy, size, ang
layout(location = 2) in vec4 iColor;    // rgba, alpha faded
layout(location = 3) in vec4 iChip;     // chip, 0, 0, 0
layout(std140) uniform VB1 { vec4 globals; };
out vec2 vLocal;
out vec4 vColor;
out float vChip;
void main()
{
    vec2 c = quadCorner(gl_VertexID);
    float chip = iChip.x;
    float extent = iPosSize.z * (chip > 0.5 ? 0.75 : 1.6);
    vec2 world = iPosSize.xy + rot(iPosSize.w) * (c * extent);
    vLocal = c;
    vColor = iColor;
    vChip = chip;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment partFS
in vec2 vLocal;
in vec4 vColor;
in float vChip;
out vec4 fragColor;
void main()
{
    float a;
    vec3 col = vColor.rgb;
    if (vChip > 0.5) {
        // A flake of an icon: a small irregular shard with a lit edge.
        vec2 p = vLocal;
        float d = sdRoundBox(p + vec2(0.08 * p.y, 0.0), vec2(0.78, 0.55), 0.18);
        a = cover(d, fwidth(d) * 1.5);
        col *= 0.85 + 0.3 * clamp(-p.x - p.y, 0.0, 1.0);
    } else {
        // A dust mote: a soft, slightly lumpy puff.
        float r = length(vLocal);
        float lump = 0.85 + 0.3 * noise(vLocal * 3.0 + vColor.rg * 17.0);
        a = exp(-r * r * 3.2 / lump) * smoothstep(1.0, 0.7, r);
    }
    a *= vColor.a;
    fragColor = vec4(col * a, a);
}

//! vertex robotVS
layout(std140) uniform VB0 { vec4 robot[4]; };
layout(std140) uniform VB1 { vec4 globals; };
out vec2 vWorld;
void main()
{
    vec2 pos = robot[0].xy + robot[3].yz; // the wobble travels in its own field
    float R = robot[0].z;
    vec2 world = pos + quadCorner(gl_VertexID) * R * 1.2;
    vWorld = world;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment robotFS
// rows: 0 pos.xy radius heading | 1 lidarAngle bumper binFill ledPulse | 2 led rgb 1 |
//       3 alpha wobble.xy lift
layout(std140) uniform FB0 { vec4 fRobot[4]; };
uniform sampler2D ftex0; // the product word, for the lid
in vec2 vWorld;
out vec4 fragColor;
void main()
{
    vec2 pos = fRobot[0].xy + fRobot[3].yz;
    float R = fRobot[0].z, heading = fRobot[0].w;
    float lidarAngle = fRobot[1].x, bumper = fRobot[1].y, binFill = clamp(fRobot[1].z, 0.0, 1.0), pulse = fRobot[1].w;
    vec3 led = fRobot[2].rgb;
    float alpha = fRobot[3].x;

    vec2 p = vWorld - pos;
    vec2 lp = rot(-heading) * p;   // x forward, y to the fRobot's right
    float r = length(p) / R;
    float px = fwidth(r) * 1.0;

    float body = cover(r - 1.0, px);
    if (body <= 0.0) { fragColor = vec4(0.0); return; }

    // A flat, slightly domed lid: the normal tilts only near the rim, where the side wall curves.
    float rim = smoothstep(0.86, 1.0, r);
    vec3 n = normalize(vec3(p / R * (0.25 + 2.2 * rim * rim), 1.0));
    vec3 L = normalize(vec3(-0.45, -0.6, 0.9));
    float diff = clamp(dot(n, L), 0.0, 1.0);
    float spec = pow(clamp(dot(reflect(-L, n), vec3(0, 0, 1)), 0.0, 1.0), 24.0);

    // Pearl-white shell, a shade warmer towards the back.
    vec3 shell = mix(vec3(0.95, 0.955, 0.96), vec3(0.90, 0.895, 0.885), smoothstep(-0.6, 0.8, -lp.x / R));
    vec3 col = shell * (0.62 + 0.42 * diff);

    // The side wall: a darker band just inside the outline.
    col = mix(col, vec3(0.42, 0.43, 0.45) * (0.7 + 0.5 * diff), smoothstep(0.955, 0.985, r));

    // Front bumper: a graphite arc around the front half, parted from the shell by a fine gap.
    float ang = atan(lp.y, lp.x);
    float front = smoothstep(1.45, 1.30, abs(ang));
    float bumperBand = front * smoothstep(0.885, 0.9, r);
    vec3 bumperCol = vec3(0.16, 0.17, 0.18) * (0.7 + 0.6 * diff) + vec3(1.0, 0.55, 0.25) * bumper * 0.55;
    col = mix(col, bumperCol, bumperBand);
    float gap = front * (1.0 - smoothstep(0.0, 0.012, abs(r - 0.885)));
    col *= 1.0 - 0.55 * gap;

    // The lid seam and a subtly brushed finish.
    col *= 1.0 - 0.22 * (1.0 - smoothstep(0.0, 0.008, abs(r - 0.78))) * (1.0 - front * 0.3);
    col *= 0.985 + 0.015 * noise(lp * 0.9);

    // Product word printed on the rear of the lid, reading across the fRobot.
    vec2 logoHalf = vec2(0.34, 0.12) * R;
    vec2 lc = vec2(lp.y, -(lp.x + 0.52 * R));
    vec2 luv = lc / (2.0 * logoHalf) + 0.5;
    if (all(greaterThanEqual(luv, vec2(0.0))) && all(lessThanEqual(luv, vec2(1.0)))) {
        float ink = texture(ftex0, vec2(luv.x, luv.y)).a;
        col = mix(col, vec3(0.46, 0.48, 0.52), ink * 0.85);
    }

    // Bin gauge: five small segments on the rear arc, lit as the bin fills.
    float rearAng = atan(lp.y, -lp.x);
    if (abs(rearAng) < 0.42 && abs(r - 0.69) < 0.028) {
        float seg = clamp(floor((rearAng + 0.42) / 0.84 * 5.0), 0.0, 4.0);
        float inSeg = fract((rearAng + 0.42) / 0.84 * 5.0);
        float lit = step(seg + 0.5, binFill * 5.0 + 0.001);
        vec3 gauge = mix(vec3(0.75), mix(vec3(0.25, 0.85, 0.55), vec3(1.0, 0.45, 0.2), binFill), lit);
        float m = smoothstep(0.0, 0.08, inSeg) * smoothstep(1.0, 0.92, inSeg) * cover(abs(r - 0.69) - 0.02, px);
        col = mix(col, gauge, m);
    }

    // Status button ahead of the turret: a pill with a glowing ring in the LED colour.
    vec2 bp = lp - vec2(0.5 * R, 0.0);
    float bd = sdRoundBox(bp, vec2(0.075 * R, 0.15 * R), 0.075 * R);
    float glowK = 0.55 + 0.45 * sin(pulse * 3.2);
    float ring = cover(abs(bd) - 0.012 * R, fwidth(bd) * 1.2);
    col = mix(col, vec3(0.82, 0.83, 0.85) * (0.8 + 0.3 * diff), cover(bd, fwidth(bd)));
    col = mix(col, led * (0.6 + 0.6 * glowK), ring);
    col += led * 0.22 * glowK * exp(-max(bd, 0.0) / (0.04 * R)) * (1.0 - ring);

    // The lidar turret: a raised dark puck with a glass band and a spinning window.
    vec2 tp = lp - vec2(-0.04 * R, 0.0);
    float tr = length(tp) / R;
    float turret = cover(tr - 0.235, px);
    if (turret > 0.0) {
        vec3 tn = normalize(vec3(tp / R * 3.2 * smoothstep(0.15, 0.235, tr), 1.0));
        float td = clamp(dot(tn, L), 0.0, 1.0);
        float ts = pow(clamp(dot(reflect(-L, tn), vec3(0, 0, 1)), 0.0, 1.0), 40.0);
        vec3 tc = vec3(0.10, 0.105, 0.115) * (0.6 + 0.7 * td) + vec3(0.9) * ts * 0.7;
        float glass = smoothstep(0.012, 0.0, abs(tr - 0.2));
        tc = mix(tc, vec3(0.18, 0.22, 0.27), glass * 0.8);
        float wa = atan(tp.y, tp.x) - lidarAngle;
        wa = mod(wa + PI, 2.0 * PI) - PI;
        float window = smoothstep(0.35, 0.0, abs(wa)) * glass;
        tc += vec3(1.0, 0.25, 0.2) * window * 0.9;
        tc = mix(tc, vec3(0.16, 0.165, 0.175) * (0.7 + 0.5 * td), cover(tr - 0.12, px) * 0.9);
        // The contact shadow the turret casts on the lid, towards the lower right.
        col = mix(col, tc, turret);
    } else {
        vec2 sp = tp - rot(-heading) * vec2(0.03, 0.045) * R;
        col *= 1.0 - 0.25 * smoothstep(0.3, 0.235, length(sp) / R);
    }

    col += vec3(1.0) * spec * 0.35 * (1.0 - turret);
    float a = body * alpha;
    fragColor = vec4(clamp(col, 0.0, 1.0) * a, a);
}

//! vertex brushVS
layout(std140) uniform VB0 { vec4 brush[2]; };
layout(std140) uniform VB1 { vec4 globals; };
out vec2 vLocal;
void main()
{
    vec2 c = quadCorner(gl_VertexID);
    vLocal = c * 1.08;
    gl_Position = ptToClip(brush[0].xy + c * 1.08 * brush[0].z, globals.xy);
}

//! fragment brushFS
// rows: 0 center.xy radius angle | 1 speed alpha spin pad
layout(std140) uniform FB0 { vec4 fBrush[2]; };
in vec2 vLocal;
out vec4 fragColor;
void main()
{
    float angle = fBrush[0].w, speed = abs(fBrush[1].x), alpha = fBrush[1].y, spin = fBrush[1].z;
    float r = length(vLocal);
    if (r > 1.05) { fragColor = vec4(0.0); return; }
    float th = atan(vLocal.y, vLocal.x);
    // Three bristle tufts, curved backwards against the spin; fast spin smears them into a disc.
    float smear = clamp(speed * 0.02, 0.0, 1.6);
    float a = 0.0;
    vec3 col = vec3(0.0);
    for (int k = 0; k < 3; ++k) {
        float armAng = angle * spin + float(k) * 2.0 * PI / 3.0 - spin * 0.55 * r * r;
        float d = mod(th - armAng + PI, 2.0 * PI) - PI;
        float width = (0.075 + 0.06 * (1.0 - r)) / max(r, 0.12) + smear * 0.5;
        float tuft = exp(-d * d / (width * width)) / (1.0 + smear * 1.6);
        tuft *= smoothstep(1.0, 0.9, r) * smoothstep(0.1, 0.2, r);
        // Dark roots, bristles fanning out and greying towards their frayed tips.
        vec3 bristle = mix(vec3(0.12, 0.12, 0.13), vec3(0.55, 0.53, 0.50), smoothstep(0.35, 1.0, r));
        tuft *= 0.75 + 0.25 * noise(vec2(th * 40.0, r * 6.0));
        col += bristle * tuft;
        a += tuft;
    }
    a = clamp(a, 0.0, 1.0);
    col = a > 0.0 ? col / max(a, 1e-3) : col;
    // The hub.
    float hub = smoothstep(0.17, 0.14, r);
    col = mix(col, vec3(0.22, 0.23, 0.25) + vec3(0.12) * smoothstep(0.1, 0.0, length(vLocal + vec2(0.04))), hub);
    a = max(a * 0.9, hub);
    a *= alpha;
    fragColor = vec4(col * a, a);
}

//! vertex shadowVS
// rows: 0 center.xy radius alpha | 1 offset.xy blur box | 2 halfSize.xy pad
layout(std140) uniform VB0 { vec4 sh[3]; };
layout(std140) uniform VB1 { vec4 globals; };
out vec2 vWorld;
void main()
{
    vec2 c = sh[0].xy + sh[1].xy;
    vec2 ext = (sh[1].w > 0.5 ? sh[2].xy + vec2(sh[0].z) : vec2(sh[0].z)) + vec2(sh[1].z * 2.0 + 4.0);
    vec2 world = c + quadCorner(gl_VertexID) * ext;
    vWorld = world;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment shadowFS
layout(std140) uniform FB0 { vec4 fSh[3]; };
in vec2 vWorld;
out vec4 fragColor;
void main()
{
    vec2 p = vWorld - (fSh[0].xy + fSh[1].xy);
    float blur = max(fSh[1].z, 1.0);
    float d = fSh[1].w > 0.5 ? sdRoundBox(p, fSh[2].xy, fSh[0].z) : length(p) - fSh[0].z;
    // A soft penumbra about the outline: half dark at the edge, fading over the blur width.
    float a = 1.0 - smoothstep(-blur * 0.6, blur, d);
    a = a * a * (3.0 - 2.0 * a) * fSh[0].w;
    fragColor = vec4(0.0, 0.0, 0.0, a);
}

//! vertex dockVS
layout(std140) uniform VB0 { vec4 quad[2]; };
layout(std140) uniform VB1 { vec4 globals; };
out vec2 vWorld;
void main()
{
    vec2 world = quad[0].xy + quadCorner(gl_VertexID) * quad[0].zw;
    vWorld = world;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment dockFS
// rows: 0 center.xy size alpha | 1 bagFill bagGlow ledPulse pad | 2 led rgb 1
layout(std140) uniform FB0 { vec4 dock[3]; };
uniform sampler2D ftex0; // product word
uniform sampler2D ftex1; // company logo above the word
in vec2 vWorld;
out vec4 fragColor;
void main()
{
    vec2 c = dock[0].xy;
    float S = dock[0].z, alpha = dock[0].w;
    float bagFill = clamp(dock[1].x, 0.0, 1.0), bagGlow = dock[1].y, pulse = dock[1].z;
    vec3 led = dock[2].rgb;
    vec2 p = (vWorld - c) / S; // units of S, y down: the robot parks at 0, the tower lies behind (+y)
    vec3 L = normalize(vec3(-0.45, -0.6, 0.9));
    vec4 o = vec4(0.0);
    float px = fwidth(p.y);

    // The ramp the robot climbs onto: a low, dark, ribbed plate under the parking place.
    vec2 rp = p - vec2(0.0, 0.2);
    float rd = sdRoundBox(rp, vec2(1.0, 0.9), 0.55);
    float ramp = cover(rd, px);
    if (ramp > 0.0) {
        // Fine grip ribs across the climbing lip, two smooth wheel tracks along it.
        float ribs = smoothstep(0.35, 0.5, abs(fract(p.y * 9.0) - 0.5)) * smoothstep(-0.2, -0.45, p.y);
        float tracks = smoothstep(0.16, 0.1, abs(abs(p.x) - 0.62));
        vec3 rc = vec3(0.30, 0.31, 0.33) * (0.92 + 0.14 * ribs) + vec3(0.06) * tracks;
        rc *= 0.85 + 0.25 * smoothstep(0.0, -0.06, rd); // bevelled lip
        // Two charging contacts where the robot's rear sits.
        float contacts = cover(sdRoundBox(vec2(abs(p.x) - 0.42, p.y - 0.78), vec2(0.12, 0.05), 0.04), px);
        rc = mix(rc, vec3(0.78, 0.72, 0.55), contacts);
        o = over(o, rc, ramp);
    }

    // The tower of the emptying station, behind the robot.
    vec2 tp = p - vec2(0.0, 1.48);
    float td = sdRoundBox(tp, vec2(1.3, 0.62), 0.32);
    float tower = cover(td, px);
    if (tower > 0.0) {
        float edge = smoothstep(-0.12, 0.0, td);
        vec3 n = normalize(vec3(normalize(tp + 1e-4) * edge * 1.4, 1.0));
        float diff = clamp(dot(n, L), 0.0, 1.0);
        vec3 tc = vec3(0.93, 0.935, 0.94) * (0.66 + 0.38 * diff);
        tc = mix(tc, vec3(0.55, 0.56, 0.58), smoothstep(-0.035, -0.005, td) * 0.6);

        // The bag window: smoked glass with the dust level rising from its bottom.
        vec2 wp = tp - vec2(-0.52, 0.0);
        float wd = sdRoundBox(wp, vec2(0.5, 0.4), 0.14);
        float win = cover(wd, px);
        float level = 0.4 - bagFill * 0.8; // y of the dust surface inside the window
        float dust = smoothstep(level - 0.02, level + 0.02, wp.y + 0.03 * sin(wp.x * 9.0 + pulse));
        vec3 wc = mix(vec3(0.20, 0.24, 0.28), vec3(0.50, 0.46, 0.41) * (0.8 + 0.4 * noise(wp * 22.0)), dust);
        wc += vec3(0.55, 0.85, 1.0) * bagGlow * 0.45 * (1.0 - dust * 0.5);
        wc += vec3(0.25) * smoothstep(0.12, 0.0, abs(wp.x + wp.y * 0.6 + 0.2)) * (1.0 - dust); // glare
        tc = mix(tc, wc, win);
        tc += vec3(0.45, 0.8, 1.0) * bagGlow * 0.3 * exp(-max(wd, 0.0) * 12.0) * (1.0 - win);

        // The maker's badge on the lid: company logo above the product word.
        vec2 bp = tp - vec2(0.56, -0.02);
        vec2 buv = vec2(bp.x / 0.62 + 0.5, bp.y / 0.485 + 0.5);
        if (all(greaterThanEqual(buv, vec2(0.0))) && all(lessThanEqual(buv, vec2(1.0)))) {
            vec4 badge = texture(ftex1, buv);
            vec3 ink = mix(vec3(0.30, 0.32, 0.36), badge.rgb * 0.8, 0.35);
            tc = mix(tc, ink, badge.a * 0.9);
        }

        // The status strip along the front edge, breathing in the LED colour.
        float strip = cover(sdRoundBox(tp - vec2(0.0, -0.52), vec2(0.72, 0.025), 0.025), px);
        float breathe = 0.55 + 0.45 * sin(pulse * 2.4);
        tc = mix(tc, led * (0.55 + 0.6 * breathe), strip);
        tc += led * 0.12 * breathe * exp(-abs(tp.y + 0.52) * 30.0) * smoothstep(0.8, 0.6, abs(tp.x)) * (1.0 - strip);
        o = over(o, tc, tower);
    }
    fragColor = o * alpha;
}

//! vertex lidarVS
layout(std140) uniform VB0 { vec4 lid[2]; };
layout(std140) uniform VB1 { vec4 globals; };
out vec2 vWorld;
void main()
{
    vec2 world = lid[0].xy + quadCorner(gl_VertexID) * lid[0].z;
    vWorld = world;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment lidarFS
// rows: 0 pos.xy radius angle | 1 strength pad
layout(std140) uniform FB0 { vec4 fLid[2]; };
in vec2 vWorld;
out vec4 fragColor;
void main()
{
    vec2 p = vWorld - fLid[0].xy;
    float radius = fLid[0].z, angle = fLid[0].w, strength = clamp(fLid[1].x, 0.0, 1.0);
    float r = length(p);
    if (r > radius || r < 1.0) { fragColor = vec4(0.0); return; }
    float th = atan(p.y, p.x);
    // Behind the beam (it turns clockwise on screen) a trail that fades over a third of a turn.
    float behind = mod(angle - th, 2.0 * PI);
    float beam = exp(-behind * behind * 900.0 / (1.0 + r * 0.01)) + exp(-behind * 3.2) * 0.35;
    float falloff = 1.0 - smoothstep(0.15 * radius, radius, r);
    float rings = smoothstep(1.6, 0.0, abs(mod(r, 120.0) - 60.0)) * 0.12;
    float dots = smoothstep(1.9, 0.6, length(mod(p, 48.0) - 24.0)) * 0.35 * exp(-behind * 1.4);
    float a = (beam * falloff * 0.42 + (rings + dots) * falloff * exp(-behind * 0.9)) * strength;
    vec3 col = mix(vec3(0.25, 0.85, 1.0), vec3(0.75, 0.98, 1.0), clamp(beam, 0.0, 1.0));
    a = clamp(a, 0.0, 0.85);
    fragColor = vec4(col * a, a);
}

//! vertex stampVS
// rows: 0 center.xy halfSize.xy | 1 angle shade pad
layout(std140) uniform VB0 { vec4 st[2]; };
layout(std140) uniform VB1 { vec4 globals; };
flat out float vShade;
void main()
{
    vec2 world = st[0].xy + rot(st[1].x) * (quadCorner(gl_VertexID) * st[0].zw);
    vShade = st[1].y;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment stampFS
flat in float vShade;
out vec4 fragColor;
void main()
{
    fragColor = vec4(1.0, vShade, 0.0, 1.0);
}

//! vertex fadeVS
void main()
{
    gl_Position = vec4(quadCorner(gl_VertexID), 0.0, 1.0);
}

//! fragment fadeFS
layout(std140) uniform FB0 { vec4 fade; };
out vec4 fragColor;
void main()
{
    fragColor = vec4(fade.x, 0.0, 0.0, 0.0);
}

//! vertex catVS
// Stand-in until the cat's own functions follow at the end of this file: draws nothing.
layout(std140) uniform VB0 { vec4 cat[29]; };
layout(std140) uniform VB1 { vec4 globals; };
void main()
{
    gl_Position = vec4(quadCorner(gl_VertexID) * cat[0].zw * 0.0, 0.0, 1.0);
}

//! fragment catFS
out vec4 fragColor;
void main()
{
    fragColor = vec4(0.0);
}

// ---- The cat's functions follow below this line. ----

// ---- The cat ----
// One draw per cat from the 29-row block CatU: 0 bounding quad (centre, half size); 1–4 spine circles
// (x, y, r); 5 head; 6 cos and sin of where the head looks, shadow offset; 7–15 tail circles, root
// first; 16–19 paws; 20–23 fur patches; 24 base, 25 stripe, 26 belly colour; 27 white paws, pattern
// (0 plain, 1 striped, 2 two-tone), opacity, eyes open; 28 left and right ear (positive a twitch,
// negative laid back). Circles are in stage points. The cat is seen from above: a soft body of
// blended circles with fur patches, a tail of linked circles, a head with two ears, eyes that blink
// and a nose, and a shadow that moves away as the cat is lifted.

//! vertex catVS
layout(std140) uniform VB0 { vec4 cat[29]; };
layout(std140) uniform VB1 { vec4 globals; };
out vec2 vWorld;
void main()
{
    vec2 world = cat[0].xy + quadCorner(gl_VertexID) * cat[0].zw;
    vWorld = world;
    gl_Position = ptToClip(world, globals.xy);
}

//! fragment catFS
layout(std140) uniform FB0 { vec4 fCat[29]; };
in vec2 vWorld;
out vec4 fragColor;

float catSmin(float a, float b, float k)
{
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

float catCircle(vec2 p, vec4 c) { return c.z > 0.0 ? length(p - c.xy) - c.z : 1e6; }

// A cone between two circles (the tail's links); t is where along the link p lies.
float catLink(vec2 p, vec4 a, vec4 b, out float t)
{
    vec2 ab = b.xy - a.xy;
    t = clamp(dot(p - a.xy, ab) / max(dot(ab, ab), 1e-4), 0.0, 1.0);
    return length(p - (a.xy + ab * t)) - mix(a.z, b.z, t);
}

float catTriangle(vec2 p, vec2 p0, vec2 p1, vec2 p2)
{
    vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
    vec2 q0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 q1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 q2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(q0, q0), s * (v0.x * e0.y - v0.y * e0.x)),
                     vec2(dot(q1, q1), s * (v1.x * e1.y - v1.y * e1.x))),
                 vec2(dot(q2, q2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}

// The corners of one ear: side -1 is the left ear, +1 the right; e is its twitch or laid-back value.
void catEar(float side, float e, out vec2 a, out vec2 b, out vec2 tip)
{
    vec2 c = fCat[5].xy;
    float r = fCat[5].z;
    vec2 f = fCat[6].xy;
    vec2 n = vec2(-f.y, f.x);
    float laid = clamp(-e, 0.0, 1.0), twitch = clamp(e, 0.0, 1.0);
    a = c + r * (f * 0.30 + side * n * 0.55);
    b = c + r * (f * -0.40 + side * n * 0.78);
    float ang = side * (1.15 + 0.6 * laid - 0.35 * twitch);
    tip = c + r * (1.32 - 0.22 * laid) * (f * cos(ang) + n * sin(ang));
}

// Parts: 0 body, 1 head, 2 paw, 3 tail, 4 ear. tailU runs from 0 at the root to 8 at the tip.
float catShape(vec2 p, float s, out float part, out float tailU, out float earInner)
{
    float body = 1e6;
    for (int i = 1; i <= 4; ++i)
        body = catSmin(body, catCircle(p, fCat[i]), 14.0 * s);
    for (int i = 20; i <= 23; ++i)
        body = catSmin(body, catCircle(p, fCat[i]), 12.0 * s);

    float head = catCircle(p, fCat[5]);
    float paw = 1e6;
    for (int i = 16; i <= 19; ++i)
        paw = min(paw, catCircle(p, fCat[i]));

    float tail = 1e6;
    tailU = 0.0;
    for (int i = 7; i < 15; ++i) {
        float t;
        float d = catLink(p, fCat[i], fCat[i + 1], t);
        if (d < tail) {
            tail = d;
            tailU = float(i - 7) + t;
        }
    }

    vec2 a, b, tip;
    catEar(-1.0, fCat[28].x, a, b, tip);
    float earL = catTriangle(p, a, b, tip) - 2.0 * s;
    vec2 mid = (a + b) * 0.5;
    float innerL = catTriangle(p, mix(mid, a, 0.55), mix(mid, b, 0.55), mix(mid, tip, 0.7));
    catEar(1.0, fCat[28].y, a, b, tip);
    float earR = catTriangle(p, a, b, tip) - 2.0 * s;
    mid = (a + b) * 0.5;
    float innerR = catTriangle(p, mix(mid, a, 0.55), mix(mid, b, 0.55), mix(mid, tip, 0.7));
    float ear = min(earL, earR);
    earInner = min(innerL, innerR);

    float m = body;
    part = 0.0;
    if (head < m) { m = head; part = 1.0; }
    if (paw < m) { m = paw; part = 2.0; }
    if (tail < m) { m = tail; part = 3.0; }
    if (ear < m) { m = ear; part = 4.0; }

    float d = catSmin(body, head, 9.0 * s);
    d = catSmin(d, paw, 5.0 * s);
    d = catSmin(d, tail, 4.0 * s);
    d = catSmin(d, ear, 3.0 * s);
    return d;
}

void main()
{
    float opacity = clamp(fCat[27].z, 0.0, 1.0);
    if (opacity <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    vec2 p = vWorld;
    float s = max(fCat[5].z / 26.0, 0.05);          // the cat's drawing scale, from its head
    float px = max(max(fwidth(p).x, fwidth(p).y), 1e-3);
    vec2 f = fCat[6].xy;
    vec2 n = vec2(-f.y, f.x);
    vec3 base = fCat[24].rgb, stripe = fCat[25].rgb, belly = fCat[26].rgb;
    float whitePaws = fCat[27].x, pattern = fCat[27].y;

    float part, tailU, earInner;
    float d = catShape(p, s, part, tailU, earInner);

    // Shadow: the same silhouette moved by the offset, softer the higher the cat is.
    vec2 off = fCat[6].zw;
    float lift = max((off.x - 5.0) / 10.0, 0.0);
    float sp, st, se;
    float ds = catShape(p - off, s, sp, st, se);
    float blur = (4.0 + 10.0 * lift) * s + px;
    float shadowA = 0.32 / (1.0 + 0.8 * lift) * (1.0 - smoothstep(-blur, blur, ds));

    // Fur colour.
    vec3 col = base;
    vec2 spineAxis = normalize(fCat[4].xy - fCat[1].xy + vec2(1e-4, 0.0));
    vec2 spineSide = vec2(-spineAxis.y, spineAxis.x);
    if (pattern > 0.5 && pattern < 1.5) {
        // Tabby bands across the back and rings on the tail.
        float u = dot(p - fCat[1].xy, spineAxis) / s;
        float v = dot(p - fCat[1].xy, spineSide) / s;
        float band = sin(u * 0.30 + sin(v * 0.075) * 1.3 + noise(p * 0.05 / s) * 1.2);
        float mask = smoothstep(0.35, 0.75, band);
        if (part == 3.0)
            mask = smoothstep(0.2, 0.6, sin(tailU * 2.6));
        if (part == 1.0) {
            // The forehead's stripes run back from between the eyes.
            vec2 q = p - fCat[5].xy;
            float side = dot(q, n) / (fCat[5].z);
            float back = dot(q, f) / (fCat[5].z);
            mask = smoothstep(0.55, 0.8, sin(side * 11.0)) * smoothstep(0.35, -0.2, back) * step(abs(side), 0.5);
        }
        if (part == 2.0)
            mask = 0.0;
        col = mix(col, stripe, mask * 0.85);
    }
    // A lighter muzzle, and for the two-tone coat a white blaze up the face and a white tail tip.
    vec2 hq = p - fCat[5].xy;
    float front = dot(hq, f) / max(fCat[5].z, 1e-3);
    float across = dot(hq, n) / max(fCat[5].z, 1e-3);
    if (part == 1.0) {
        float muzzle = smoothstep(0.35, 0.65, front) * (1.0 - smoothstep(0.45, 0.75, abs(across)));
        col = mix(col, belly, muzzle * (pattern > 1.5 ? 1.0 : 0.6));
        if (pattern > 1.5)
            col = mix(col, belly, (1.0 - smoothstep(0.08, 0.16, abs(across))) * smoothstep(-0.3, 0.1, front));
    }
    if (pattern > 1.5 && part == 3.0)
        col = mix(col, belly, smoothstep(7.0, 7.6, tailU));
    if (part == 2.0)
        col = mix(col, belly, whitePaws);
    if (part == 4.0)
        col = mix(col, vec3(0.85, 0.55, 0.55), 0.55 * (1.0 - smoothstep(-1.0 * s, 1.0 * s, earInner)));
    // The flanks catch the belly's colour a little.
    col = mix(col, belly, 0.18 * smoothstep(-8.0 * s, 0.0, d) * step(part, 0.5));

    // Shading: rounded towards the middle, light from the upper left, darker edges.
    vec2 grad = vec2(dFdx(d), dFdy(d)) / vec2(abs(dFdx(p.x)) > 1e-6 ? dFdx(p.x) : 1.0, abs(dFdy(p.y)) > 1e-6 ? dFdy(p.y) : 1.0);
    float gl = length(grad);
    vec2 outward = gl > 1e-4 ? grad / gl : vec2(0.0);
    float rim = smoothstep(-14.0 * s, 0.0, d);
    float light = dot(outward, normalize(vec2(-1.0, -1.0)));
    float shade = 0.82 + 0.18 * smoothstep(0.0, 24.0 * s, -d);
    shade *= 1.0 + 0.22 * light * rim;
    shade *= 1.0 - 0.18 * rim * (1.0 - light) * 0.5;
    col *= shade;
    // Fur grain.
    col *= 0.94 + 0.06 * noise(p * 0.9 / s);

    // Face: eyes (open, or a closed line in a blink) and a nose.
    vec2 c = fCat[5].xy;
    float r = fCat[5].z;
    bool eyesOpen = fCat[27].w > 0.5;
    for (int k = 0; k < 2; ++k) {
        float side = k == 0 ? -1.0 : 1.0;
        vec2 e = c + r * (f * 0.40 + side * n * 0.36);
        vec2 q = p - e;
        vec2 local = vec2(dot(q, f), dot(q, n));
        if (eyesOpen) {
            float eye = length(local / vec2(0.16, 0.13) / r) - 1.0;
            float iris = 1.0 - smoothstep(-0.05, 0.05 + px / (0.13 * r), eye);
            vec3 irisCol = mix(vec3(0.78, 0.66, 0.18), vec3(0.45, 0.62, 0.22), step(1.5, pattern));
            col = mix(col, irisCol, iris);
            float pupil = length(local / vec2(0.11, 0.035) / r) - 1.0;
            col = mix(col, vec3(0.03), 1.0 - smoothstep(-0.1, 0.1 + px / (0.035 * r), pupil));
            float glint = length(q - (f * -0.04 - n * 0.05) * r) - 0.03 * r;
            col = mix(col, vec3(1.0), (1.0 - smoothstep(-px, px, glint)) * 0.8);
        } else {
            float lid = max(abs(local.x) - 0.02 * r, abs(local.y) - 0.15 * r);
            col = mix(col, vec3(0.05), 1.0 - smoothstep(-px, px, lid - 0.015 * r));
        }
    }
    float nose = length(p - (c + f * 0.86 * r)) - 0.11 * r;
    col = mix(col, vec3(0.82, 0.45, 0.48), 1.0 - smoothstep(-px, px, nose));

    // Whiskers: three thin strokes each side of the muzzle, drawn over the fur and past its edge.
    float whiskers = 0.0;
    for (int k = 0; k < 6; ++k) {
        float side = k < 3 ? -1.0 : 1.0;
        float j = float(k % 3) - 1.0;
        vec2 root = c + r * (f * 0.74 + side * n * 0.24);
        vec2 dir = normalize(f * (0.3 - 0.22 * j) + side * n);
        vec2 q = p - root;
        float along = dot(q, dir);
        float apart = abs(dot(q, vec2(-dir.y, dir.x)));
        float span = step(0.0, along) * (1.0 - smoothstep(0.75 * r, 1.05 * r, along));
        whiskers = max(whiskers, span * (1.0 - smoothstep(0.3 * px, 0.3 * px + 0.6 * s, apart)));
    }

    float a = 1.0 - smoothstep(-0.5 * px, 0.5 * px, d);
    vec4 dst = vec4(0.0, 0.0, 0.0, shadowA) * (1.0 - a);
    dst = vec4(col * a, a) + dst * (1.0 - a);
    dst = over(dst, vec3(0.93), whiskers * 0.55);
    fragColor = dst * opacity;
}
