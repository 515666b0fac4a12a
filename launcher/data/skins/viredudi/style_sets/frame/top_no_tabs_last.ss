name
	DIALOG_PANEL_FRAME_TOP_NO_TABS_LAST
image_filename
	
image_path
	$HERE
border_right_gap
	11
font_y_sz
	14
border_top_gap
	8
border_bottom_gap
	8
