# `make demo`: builds the tova tool, synthesises the example recordings from
# their scene descriptions and replays them against examples/gestures.json,
# proposes an input from one of the bundled recordings (tova propose), then says
# how to run the tool as `tova`.
.PHONY: demo

DEMO_DIR := build/demo
DEMO_TOOL := build/dev/tools/tova
DEMO_EXAMPLES := raise_left swipe_left open_arms touch_shoulder right_only point thumbs_up

demo: deps
	@mkdir -p $(DEMO_DIR)
	@echo "Building the tova tool (log: $(DEMO_DIR)/build.log) ..."
	@{ cmake --preset dev && cmake --build --preset dev --target tova; } > $(DEMO_DIR)/build.log 2>&1 \
		|| { cat $(DEMO_DIR)/build.log; exit 1; }
	@$(DEMO_TOOL) check examples/gestures.json
	@echo "Each scene is synthesised into frame packets (tova synth) and replayed through"
	@echo "a tracker (tova replay). Times are frame timestamps; the person stands still"
	@echo "for the first 1.2 s so that the tracker can calibrate."
	@set -e; for example in $(DEMO_EXAMPLES); do \
		echo; \
		$(DEMO_TOOL) synth examples/$$example/scene.json -o $(DEMO_DIR)/$$example.frames; \
		$(DEMO_TOOL) replay examples/gestures.json $(DEMO_DIR)/$$example.frames; \
	done
	@echo
	@echo "Try: $(DEMO_TOOL) replay examples/gestures.json $(DEMO_DIR)/right_only.frames --explain right_only"
	@echo
	@echo "An input proposed from a demonstration (tova propose): the left hand raised between"
	@echo "1200 and 3300 ms in a bundled recording, kept apart from the recording of both hands"
	@echo "going up. The proposal is in $(DEMO_DIR)/lift.json; edit it and replay."
	@$(DEMO_TOOL) propose examples/raise_left/recording.frames --from 1200 --to 3300 --id lift \
		--not examples/right_only/recording.frames -o $(DEMO_DIR)/lift.json
	@$(DEMO_TOOL) replay $(DEMO_DIR)/lift.json examples/raise_left/recording.frames
	@echo
	@echo "To type \`tova\` instead of $(DEMO_TOOL), put the tool on PATH in this shell:"
	@echo '  export PATH="$(CURDIR)/$(patsubst %/,%,$(dir $(DEMO_TOOL))):$$PATH"'
	@echo "or install it with the library (sudo make install puts both under /usr/local):"
	@echo '  make install PREFIX=$$HOME/.local'
