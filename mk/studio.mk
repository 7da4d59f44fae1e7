# `make studio`: the studio page on a local server (127.0.0.1; STUDIO_PORT,
# default 8765, 0 for any free port), with the WebAssembly package and the
# page's npm packages (studio/package-lock.json, installed by `npm ci`).
# `make studio-test`: the page in headless Chromium against a real video of a
# person played as the camera (tools/real-footage.sh fetches it), the camera
# through the detector's worker with Play, then the Play panel and live
# packets without a camera.
.PHONY: studio studio-deps studio-npm studio-test

STUDIO_PORT ?= 8765

# Node comes with the machine or from Debian; Debian's npm only where the
# installed node brought none.
studio-deps:
	@./tools/install-deps.sh nodejs $$(command -v npm >/dev/null 2>&1 || echo npm)

studio/node_modules/.package-lock.json: studio/package.json studio/package-lock.json
	cd studio && npm ci --no-audit --no-fund

studio-npm: studio-deps studio/node_modules/.package-lock.json

studio: studio-npm wasm
	node studio/server.mjs --port $(STUDIO_PORT)

studio-test: studio-npm wasm build
	@./tools/install-deps.sh chromium ffmpeg
	./tools/real-footage.sh fetch
	node studio/test/studio.test.mjs --tova build/dev/tools/tova --camera build/real-footage/movie.y4m
	node studio/test/live.test.mjs --camera build/real-footage/movie.y4m
	node studio/test/play.test.mjs --tova build/dev/tools/tova

# `make studio-bench`: the delays of the studio's live path on this machine:
# a packet from the page to a local subscriber, and to the key `tova play`
# presses for it (log output); then the page in headless Chromium with the
# real video as its camera, the detector in its worker and on the page's
# main thread: the main thread's blocked time per frame, the delay of a
# click, and the time from a camera frame to its key. Figures in
# docs/bench.md.
.PHONY: studio-bench
studio-bench: studio-npm wasm build
	@./tools/install-deps.sh chromium ffmpeg
	./tools/real-footage.sh fetch
	node studio/bench/delay.mjs --tova build/dev/tools/tova
	node studio/bench/live-page.mjs --camera build/real-footage/movie.y4m
