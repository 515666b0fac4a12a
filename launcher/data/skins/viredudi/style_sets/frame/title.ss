name
	DIALOG_PANEL_FRAME_TITLE
image_filename
	
image_path
	$HERE
border_left_gap
	12
border_right_gap
	12
border_top_gap
	2
border_bottom_gap
	2
