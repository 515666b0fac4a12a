# A bordered card whose top rows are the title band (rows 1 to 30).
name
	DIALOG_PANEL_FRAME_BACKGROUND
image_filename
	frame
image_path
	$HERE
border_left_gap
	1
border_right_gap
	1
border_top_gap
	1
border_bottom_gap
	1
